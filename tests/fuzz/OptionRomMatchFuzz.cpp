// The match of a stored option ROM image: the input is the image, held in an
// exact-size heap block, so a read past it is caught. Besides the input as it
// is, a copy with the ROM signature set is matched, so that the walk reaches
// the data structure and the device list; the device asked for is the one
// the data structure names, its list's first entry, or the input's last
// word. Invariants: nothing outside the image is read; a match has the
// signature, code type 0 and the vendor inside the image, and the device is
// the data structure's or an entry of the device list before its 0.
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzCheck.h"
#include "OptionRomImage.h"

namespace {

// The little-endian field at Offset, or nothing when it does not fit.
bool Field(const std::vector<uint8_t> &B, size_t Offset, size_t Bytes, uint64_t *Out) {
  if (Offset > B.size() || B.size() - Offset < Bytes) {
    return false;
  }
  *Out = FuzzLe(B.data() + Offset, Bytes);
  return true;
}

// What a match must be able to show from the bytes alone.
void CheckMatch(const std::vector<uint8_t> &B, uint16_t Vendor, uint16_t Device) {
  uint64_t Signature, DataOffset, FoundVendor, FoundDevice, CodeType, Revision, ListOffset;
  FUZZ_CHECK(Field(B, 0, 2, &Signature) && Signature == PCI_OPTION_ROM_SIGNATURE);
  FUZZ_CHECK(Field(B, 0x18, 2, &DataOffset));
  FUZZ_CHECK(Field(B, DataOffset + offsetof(PciDataStructure, VendorId), 2, &FoundVendor) && FoundVendor == Vendor);
  FUZZ_CHECK(Field(B, DataOffset + offsetof(PciDataStructure, CodeType), 1, &CodeType) && CodeType == 0);
  FUZZ_CHECK(Field(B, DataOffset + offsetof(PciDataStructure, DeviceId), 2, &FoundDevice));
  if (FoundDevice == Device) {
    return;
  }
  FUZZ_CHECK(Field(B, DataOffset + offsetof(PciDataStructure, Revision), 1, &Revision) && Revision >= 3);
  FUZZ_CHECK(Field(B, DataOffset + offsetof(PciDataStructure, DeviceListOffset), 2, &ListOffset) && ListOffset != 0);
  for (size_t At = DataOffset + ListOffset;; At += 2) {
    uint64_t Id;
    FUZZ_CHECK(Field(B, At, 2, &Id) && Id != 0);
    if (Id == Device) {
      return;
    }
  }
}

void Match(const std::vector<uint8_t> &Image) {
  std::vector<uint16_t> Devices;
  uint64_t DataOffset, Value;
  uint16_t Vendor = 0;
  if (Field(Image, 0x18, 2, &DataOffset)) {
    if (Field(Image, DataOffset + offsetof(PciDataStructure, VendorId), 2, &Value)) {
      Vendor = uint16_t(Value);
    }
    if (Field(Image, DataOffset + offsetof(PciDataStructure, DeviceId), 2, &Value)) {
      Devices.push_back(uint16_t(Value));
    }
    uint64_t ListOffset;
    if (Field(Image, DataOffset + offsetof(PciDataStructure, DeviceListOffset), 2, &ListOffset) &&
        Field(Image, DataOffset + ListOffset, 2, &Value)) {
      Devices.push_back(uint16_t(Value));
    }
  }
  if (Field(Image, Image.size() >= 2 ? Image.size() - 2 : 0, 2, &Value)) {
    Devices.push_back(uint16_t(Value));
  }
  for (uint16_t Device : Devices) {
    // An exact-size block of its own for every call.
    std::vector<uint8_t> Block(Image);
    ByteReader View(Block.empty() ? nullptr : Block.data(), Block.size());
    if (StoredOptionRomMatches(View, Vendor, Device)) {
      CheckMatch(Image, Vendor, Device);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  std::vector<uint8_t> Image(Data, Data + Size);
  Match(Image);
  if (Image.size() >= 2) {
    Image[0] = 0x55;
    Image[1] = 0xAA;
    Match(Image);
  }
  return 0;
}
