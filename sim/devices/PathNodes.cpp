/*
 * Builds single device path nodes and joins finished paths, both as plain byte vectors, and throws
 * when a length rules the result out.
 */
#include "PathNodes.h"

#include <stdexcept>

namespace sim {

std::vector<uint8_t> DeviceNode(UINT8 Type, UINT8 SubType, const std::vector<uint8_t> &Payload) {
  size_t Length = sizeof(EFI_DEVICE_PATH_PROTOCOL) + Payload.size();
  if (Length > 0xFFFF) {
    throw std::invalid_argument("device path node longer than 64 KiB");
  }
  // The length includes the 4-byte header and goes in low byte first: 6 payload bytes give 0A 00.
  std::vector<uint8_t> N{Type, SubType, uint8_t(Length), uint8_t(Length >> 8)};
  N.insert(N.end(), Payload.begin(), Payload.end());
  return N;
}

std::vector<uint8_t> AppendPath(const std::vector<uint8_t> &Path, const std::vector<uint8_t> &Tail) {
  if (Path.size() < END_DEVICE_PATH_LENGTH || Tail.size() < END_DEVICE_PATH_LENGTH) {
    throw std::invalid_argument("AppendPath: a path needs its end node");
  }
  std::vector<uint8_t> Out(Path.begin(), Path.end() - END_DEVICE_PATH_LENGTH);
  Out.insert(Out.end(), Tail.begin(), Tail.end());
  return Out;
}

}  // namespace sim
