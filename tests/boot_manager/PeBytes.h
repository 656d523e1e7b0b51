// The header bytes of a PE image, enough for the default-boot-file checks:
// an MS-DOS header pointing at the PE signature, the COFF file header and
// the optional header up to its subsystem.
#pragma once

#include <cstdint>
#include <vector>

#include "Pe.h"

namespace oqtest {

struct PeImage {
  uint16_t Machine = EFI_IMAGE_MACHINE_X64;
  uint16_t Magic = IMAGE_NT_OPTIONAL_HDR64_MAGIC;
  uint16_t Subsystem = IMAGE_SUBSYSTEM_EFI_APPLICATION;
  uint32_t PeOffset = 0x80;
  size_t Size = 0x400;  // the whole file

  std::vector<uint8_t> Build() const {
    std::vector<uint8_t> File(Size > PeOffset + sizeof(IMAGE_NT_HEADERS64) ? Size : PeOffset + 0x200, 0);
    auto Put16 = [&](size_t At, uint16_t V) {
      if (At + 2 <= File.size()) {
        File[At] = uint8_t(V);
        File[At + 1] = uint8_t(V >> 8);
      }
    };
    Put16(0, IMAGE_DOS_SIGNATURE);
    for (int I = 0; I < 4; I++) {
      File[offsetof(IMAGE_DOS_HEADER, e_lfanew) + I] = uint8_t(PeOffset >> (8 * I));
    }
    Put16(PeOffset, IMAGE_NT_SIGNATURE & 0xFFFF);
    Put16(PeOffset + offsetof(IMAGE_NT_HEADERS64, FileHeader.Machine), Machine);
    Put16(PeOffset + offsetof(IMAGE_NT_HEADERS64, OptionalHeader.Magic), Magic);
    Put16(PeOffset + offsetof(IMAGE_NT_HEADERS64, OptionalHeader.Subsystem), Subsystem);
    File.resize(Size);
    return File;
  }
};

}  // namespace oqtest
