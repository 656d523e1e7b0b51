// Device paths for the boot-file tests, written in their text form.
#pragma once

#include <string_view>
#include <vector>

#include "DevicePath.h"
#include "DevicePathFromText.h"

namespace oqtest {

using PathBytes = std::vector<uint8_t>;

inline PathBytes P(std::string_view Text) { return sim::DevicePathFromText(Text); }

inline EFI_DEVICE_PATH_PROTOCOL *AsPath(PathBytes &Bytes) {
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Bytes.data());
}

// The nodes of a path without its end node.
inline PathBytes WithoutEnd(PathBytes Bytes) {
  Bytes.resize(Bytes.size() - END_DEVICE_PATH_LENGTH);
  return Bytes;
}

constexpr std::string_view kSataDisk = "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)";
constexpr std::string_view kGptPartition =
    "HD(1,GPT,4F510000-0000-4000-8000-0000000000A1,0x800,0x100000)";
constexpr std::string_view kMbrPartition = "HD(2,MBR,0x4F510001,0x800,0x1000)";

}  // namespace oqtest
