// The CRC-32 of IEEE 802.3, as UEFI's CalculateCrc32 and GPT headers use it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sim {

uint32_t Crc32(const void *Data, size_t Size);

}  // namespace sim
