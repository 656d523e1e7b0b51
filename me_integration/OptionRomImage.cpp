#include "OptionRomImage.h"

namespace {

BOOLEAN ListHolds(ByteReader List, UINT16 DeviceId) {
  for (UINTN Offset = 0;; Offset += sizeof(UINT16)) {
    UINT16 Id;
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
  UINT16 Signature;
  UINT16 DataOffset;
  if (!Image.Read(offsetof(PciOptionRomHeader, Signature), &Signature) || Signature != PCI_OPTION_ROM_SIGNATURE ||
      !Image.Read(offsetof(PciOptionRomHeader, PciDataStructureOffset), &DataOffset)) {
    return FALSE;
  }
  ByteReader Data;
  UINT16 Vendor, Device, ListOffset;
  UINT8 Revision, CodeType;
  if (!Image.Tail(DataOffset, &Data) || !Data.Read(offsetof(PciDataStructure, VendorId), &Vendor) ||
      !Data.Read(offsetof(PciDataStructure, DeviceId), &Device) ||
      !Data.Read(offsetof(PciDataStructure, DeviceListOffset), &ListOffset) ||
      !Data.Read(offsetof(PciDataStructure, Revision), &Revision) ||
      !Data.Read(offsetof(PciDataStructure, CodeType), &CodeType)) {
    return FALSE;
  }
  if (CodeType != PCI_CODE_TYPE_X86 || Vendor != VendorId) {
    return FALSE;
  }
  if (Device == DeviceId) {
    return TRUE;
  }
  ByteReader List;
  return Revision >= PCI_DATA_STRUCTURE_DEVICE_LIST_REVISION && ListOffset != 0 && Data.Tail(ListOffset, &List) &&
         ListHolds(List, DeviceId);
}
