// The bytes of a simulated disk: whole blocks of BlockSize bytes. The block
// device serves it; the fixtures write partition tables and boot records
// into it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace sim {

// An in-memory disk: whole blocks of BlockSize bytes.
struct DiskImage {
  uint32_t BlockSize = 512;
  std::vector<uint8_t> Bytes;

  uint64_t Blocks() const { return Bytes.size() / BlockSize; }
  // The bytes of one block; throws when Lba lies past the disk.
  std::span<uint8_t> Block(uint64_t Lba);
  // Copies Data to the disk starting at block Lba (Offset bytes into it).
  void Write(uint64_t Lba, const std::vector<uint8_t> &Data, size_t Offset = 0);
  std::vector<uint8_t> Read(uint64_t Lba, size_t Size) const;
};

}  // namespace sim
