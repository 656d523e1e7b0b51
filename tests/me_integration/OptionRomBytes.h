// PCI option ROM images as vendors store them in firmware files: the ROM
// header, the PCI data structure right behind it and, when given, its device
// list right behind that. A shape changes one thing, so that a case names
// what it breaks.
#pragma once

#include <cstring>
#include <optional>
#include <vector>

#include "OptionRomImage.h"

namespace tarviktest {

struct RomShape {
  UINT16 Signature = PCI_OPTION_ROM_SIGNATURE;
  UINT8 Revision = 3;
  UINT8 CodeType = PCI_CODE_TYPE_X86;
  std::vector<UINT16> DeviceList;    // stored with its ending 0 ...
  bool ListTerminated = true;        // ... unless told otherwise; the image then ends with the list
  UINT16 DataOffset = 0x1C;          // where the data structure lies
  std::optional<UINT16> ListOffset;  // default: behind the data structure, or 0 without a list
  size_t MinimumSize = 0x200;        // padded up to this with Tag
  UINT8 Tag = 0xCB;                  // tells two images apart
};

inline std::vector<uint8_t> OptionRom(UINT16 VendorId, UINT16 DeviceId, const RomShape &S = {}) {
  constexpr size_t kDataStructureSize = 0x1C;
  auto Put16 = [](std::vector<uint8_t> &B, size_t At, UINT16 V) {
    if (B.size() < At + 2) {
      B.resize(At + 2, 0);
    }
    std::memcpy(B.data() + At, &V, 2);
  };
  std::vector<uint8_t> B(size_t(S.DataOffset) + kDataStructureSize, 0);
  Put16(B, offsetof(PciOptionRomHeader, Signature), S.Signature);
  Put16(B, offsetof(PciOptionRomHeader, PciDataStructureOffset), S.DataOffset);
  std::memcpy(B.data() + S.DataOffset, "PCIR", 4);
  Put16(B, S.DataOffset + offsetof(PciDataStructure, VendorId), VendorId);
  Put16(B, S.DataOffset + offsetof(PciDataStructure, DeviceId), DeviceId);
  UINT16 ListOffset = S.ListOffset.value_or(S.DeviceList.empty() ? 0 : kDataStructureSize);
  Put16(B, S.DataOffset + offsetof(PciDataStructure, DeviceListOffset), ListOffset);
  Put16(B, S.DataOffset + offsetof(PciDataStructure, Length), kDataStructureSize);
  B[S.DataOffset + offsetof(PciDataStructure, Revision)] = S.Revision;
  B[S.DataOffset + offsetof(PciDataStructure, CodeType)] = S.CodeType;
  size_t At = size_t(S.DataOffset) + ListOffset;
  for (UINT16 Id : S.DeviceList) {
    Put16(B, At, Id);
    At += 2;
  }
  if (!S.ListTerminated) {
    B.resize(At);
    return B;
  }
  if (!S.DeviceList.empty()) {
    Put16(B, At, 0);
  }
  if (B.size() < S.MinimumSize) {
    B.resize(S.MinimumSize, S.Tag);
  }
  return B;
}

}  // namespace tarviktest
