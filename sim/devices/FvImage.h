// Firmware volumes as bytes (PI 1.8, volume 3, chapters 2-3): a reader for
// volumes a module hands to ProcessFirmwareVolume and a writer for test
// volumes. The reader is a pure function over a byte span: the volume header
// (signature, lengths, checksum, FFS2/FFS3 file system), the extended header
// with the volume's name, every file header (size, header checksum, state
// under the erase polarity) and every section, with encapsulation sections
// opened when they need no processing. A length that does not fit, a bad
// checksum or a section past its file is an error, never a guess.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Protocol/FirmwareVolume2.h"
#include "Uefi.h"

namespace sim {

struct FvSection {
  EFI_SECTION_TYPE Type = EFI_SECTION_RAW;
  std::vector<uint8_t> Data;  // without the section header
};

struct FvFile {
  EFI_GUID Name{};
  EFI_FV_FILETYPE Type = EFI_FV_FILETYPE_APPLICATION;
  EFI_FV_FILE_ATTRIBUTES Attributes = 0;
  std::vector<FvSection> Sections;
  // A file of type EFI_FV_FILETYPE_RAW holds these bytes and no sections.
  std::vector<uint8_t> Raw;
};

struct FvImage {
  std::optional<EFI_GUID> Name;  // from the extended header
  UINT64 Length = 0;             // FvLength
  UINT32 Attributes = 0;
  std::vector<FvFile> Files;     // valid files in volume order, pad files left out
};

std::optional<FvImage> ParseFirmwareVolume(std::span<const uint8_t> Bytes, std::string *Why = nullptr);

// A file's data after its header, as ReadFile returns it and the volume
// writer stores it: a raw file's bytes, or its sections 4-byte aligned.
std::vector<uint8_t> FvFileBytes(const FvFile &F);

// A volume as the project's builder writes one: FFS2, erase polarity 1,
// attributes 0x0004FEFF, one block-map entry, an extended header when Name
// is set, files 8-byte aligned with real header checksums and the fixed data
// checksum, erased bytes up to Length (0: just large enough).
std::vector<uint8_t> BuildFirmwareVolume(const std::vector<FvFile> &Files, std::optional<EFI_GUID> Name = {},
                                         UINT64 Length = 0);

}  // namespace sim
