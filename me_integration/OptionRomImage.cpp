/*
 * Decides whether a stored option ROM serves a given PCI device, going from the ROM header to the
 * data structure and, only when the main device ID differs, on to the device list.
 */
#include "OptionRomImage.h"

namespace {

BOOLEAN ListHolds(ByteReader List, UINT16 DeviceId) {
  for (UINTN Offset = 0;; Offset += sizeof(UINT16)) {
    UINT16 Id;
    // Testing for the terminator before comparing keeps a DeviceId of 0 from matching it.
    if (!List.Read(Offset, &Id) || Id == 0) {
      return FALSE;
    }
    if (Id == DeviceId) {
      return TRUE;
    }
  }
}

}  // namespace

BOOLEAN StoredOptionRomMatches(ByteReader Image, UINT16 VendorId, UINT16 DeviceId) {
  // Each record is read as far as its last field used, in one bounded read.
  PciOptionRomHeader Header;
  PciDataStructure Pcir;
  ByteReader Data;
  if (!Image.ReadBytes(0, &Header, sizeof(Header)) || Header.Signature != PCI_OPTION_ROM_SIGNATURE ||
      !Image.Tail(Header.PciDataStructureOffset, &Data) ||
      !Data.ReadBytes(0, &Pcir, offsetof(PciDataStructure, CodeType) + sizeof(Pcir.CodeType))) {
    return FALSE;
  }
  if (Pcir.CodeType != PCI_CODE_TYPE_X86 || Pcir.VendorId != VendorId) {
    return FALSE;
  }
  if (Pcir.DeviceId == DeviceId) {
    return TRUE;
  }
  // The revision is checked first because older data structures have no device list at that
  // offset.
  ByteReader List;
  return Pcir.Revision >= PCI_DATA_STRUCTURE_DEVICE_LIST_REVISION && Pcir.DeviceListOffset != 0 &&
         Data.Tail(Pcir.DeviceListOffset, &List) && ListHolds(List, DeviceId);
}
