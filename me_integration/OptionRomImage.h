// PCI option ROM images as a platform stores them in firmware files (PCI
// Firmware Specification 3.0, section 5.1): the ROM header, whose word at
// 0x18 points to the PCI data structure, which names the vendor, the
// device and (from revision 3 on) a list of further device IDs ended by 0,
// counted from the start of the data structure.
//
// A stored image is a file any vendor can ship: the match is a pure function
// over the section's bytes, and every offset the image gives is followed only
// inside them.
#pragma once

#include "ByteReader.h"

inline constexpr UINT16 PCI_OPTION_ROM_SIGNATURE = 0xAA55;
inline constexpr UINT8 PCI_CODE_TYPE_X86 = 0;
// The first revision of the data structure with a device list.
inline constexpr UINT8 PCI_DATA_STRUCTURE_DEVICE_LIST_REVISION = 3;

#pragma pack(push, 1)
struct PciOptionRomHeader {
  UINT16 Signature;  // PCI_OPTION_ROM_SIGNATURE
  UINT8 Reserved[0x16];
  UINT16 PciDataStructureOffset;
};
static_assert(offsetof(PciOptionRomHeader, PciDataStructureOffset) == 0x18);

// The fields up to the code type; later fields are not read.
struct PciDataStructure {
  UINT32 Signature;  // "PCIR"
  UINT16 VendorId;
  UINT16 DeviceId;
  UINT16 DeviceListOffset;  // revision 3 and later; 0 when there is no list
  UINT16 Length;
  UINT8 Revision;
  UINT8 ClassCode[3];
  UINT16 ImageLength;
  UINT16 CodeRevision;
  UINT8 CodeType;
};
static_assert(offsetof(PciDataStructure, VendorId) == 4);
static_assert(offsetof(PciDataStructure, DeviceId) == 6);
static_assert(offsetof(PciDataStructure, DeviceListOffset) == 8);
static_assert(offsetof(PciDataStructure, Revision) == 0x0C);
static_assert(offsetof(PciDataStructure, CodeType) == 0x14);
#pragma pack(pop)

// TRUE when Image is an x86 option ROM for the device VendorId:DeviceId: the
// signature, code type 0, the vendor, and the data structure's device ID or
// (revision 3 and later) an entry of its device list. A field or list that
// does not lie inside Image is no match; a list without its 0 ends at the
// end of Image.
BOOLEAN StoredOptionRomMatches(ByteReader Image, UINT16 VendorId, UINT16 DeviceId);
