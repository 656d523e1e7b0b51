/*
 * Turns block numbers into byte offsets in a disk image, and throws std::out_of_range when a
 * request fails the check against the image's end.
 */
#include "DiskImage.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace sim {

std::span<uint8_t> DiskImage::Block(uint64_t Lba) {
  if (Lba >= Blocks()) {
    throw std::out_of_range("block " + std::to_string(Lba) + " lies past the disk");
  }
  return std::span<uint8_t>(Bytes.data() + Lba * BlockSize, BlockSize);
}

void DiskImage::Write(uint64_t Lba, const std::vector<uint8_t> &Data, size_t Offset) {
  // Offset may be larger than a block, since only the resulting byte range is checked. With
  // 512-byte blocks, block 2 and Offset 510 start at byte 1534.
  uint64_t Start = Lba * BlockSize + Offset;
  if (Lba >= Blocks() || Start + Data.size() > Bytes.size()) {
    throw std::out_of_range("write at block " + std::to_string(Lba) + " runs past the disk");
  }
  std::copy(Data.begin(), Data.end(), Bytes.begin() + Start);
}

std::vector<uint8_t> DiskImage::Read(uint64_t Lba, size_t Size) const {
  uint64_t Start = Lba * BlockSize;
  if (Start + Size > Bytes.size()) {
    throw std::out_of_range("read at block " + std::to_string(Lba) + " runs past the disk");
  }
  return std::vector<uint8_t>(Bytes.begin() + Start, Bytes.begin() + Start + Size);
}

}  // namespace sim
