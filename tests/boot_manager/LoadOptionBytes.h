// Byte images of load option variables for the tests: built field by field,
// so that a test can corrupt exactly the field it is about. The bytes come
// from the simulator's load-option fixture; this adds the defaults the boot
// manager tests share (an active "Disk" option on a SATA path, with trailer).
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "fixtures/DevicePathFromText.h"
#include "fixtures/LoadOptions.h"
#include "options/LoadOptions.h"

namespace oqtest {

using Bytes = std::vector<uint8_t>;

inline void PutLe16(Bytes &Out, uint16_t Value) {
  Out.push_back((uint8_t)Value);
  Out.push_back((uint8_t)(Value >> 8));
}

inline void PutLe32(Bytes &Out, uint32_t Value) {
  for (int Shift = 0; Shift < 32; Shift += 8) {
    Out.push_back((uint8_t)(Value >> Shift));
  }
}

inline void Append(Bytes &Out, const Bytes &More) { Out.insert(Out.end(), More.begin(), More.end()); }

// A device path node with the given payload.
inline Bytes Node(uint8_t Type, uint8_t SubType, const Bytes &Payload = {}) {
  Bytes Out{Type, SubType};
  PutLe16(Out, (uint16_t)(4 + Payload.size()));
  Append(Out, Payload);
  return Out;
}

inline Bytes EndNode() { return Node(0x7F, 0xFF); }

// PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0) and its end node.
inline Bytes DiskPath() { return sim::DevicePathFromText("PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)"); }

inline Bytes Utf16z(const std::u16string &Text) {
  Bytes Out;
  for (char16_t Char : Text) {
    PutLe16(Out, Char);
  }
  PutLe16(Out, 0);
  return Out;
}

struct OptionImage {
  uint32_t Attributes = LOAD_OPTION_ACTIVE;
  std::u16string Description = u"Disk";
  Bytes FilePath = DiskPath();
  int FilePathListLength = -1;  // -1: the path's own size
  Bytes OptionalData;
  bool Trailer = true;
  uint32_t VendorFlags = 0;

  Bytes Build() const {
    sim::LoadOption Option{.Attributes = Attributes, .Description = Description, .FilePathList = FilePath,
                           .OptionalData = OptionalData};
    if (FilePathListLength >= 0) {
      Option.FilePathListLength = (uint16_t)FilePathListLength;
    }
    if (Trailer) {
      Option.VendorFlags = VendorFlags;
    }
    return sim::LoadOptionBytes(Option);
  }
};

}  // namespace oqtest
