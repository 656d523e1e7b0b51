#include "Crc32.h"

#include <array>

namespace sim {
namespace {

constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> T{};
  for (uint32_t I = 0; I < 256; I++) {
    uint32_t C = I;
    for (int K = 0; K < 8; K++) {
      C = (C & 1) ? 0xEDB88320u ^ (C >> 1) : C >> 1;
    }
    T[I] = C;
  }
  return T;
}
constexpr auto kCrcTable = MakeCrcTable();

}  // namespace

uint32_t Crc32(const void *Data, size_t Size) {
  const auto *P = static_cast<const uint8_t *>(Data);
  uint32_t C = 0xFFFFFFFFu;
  for (size_t I = 0; I < Size; I++) {
    C = kCrcTable[(C ^ P[I]) & 0xFF] ^ (C >> 8);
  }
  return C ^ 0xFFFFFFFFu;
}

}  // namespace sim
