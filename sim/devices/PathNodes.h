// Device path nodes built in code, for the devices' own paths and the
// fixtures. PathBytes.h joins them into a path (MakePath) and reads paths.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "DevicePath.h"
#include "PathBytes.h"

namespace sim {

// A node of Type/SubType whose data after the header is Payload.
std::vector<uint8_t> DeviceNode(UINT8 Type, UINT8 SubType, const std::vector<uint8_t> &Payload);

// A node from its packed structure; the header is filled in here.
template <class T> std::vector<uint8_t> StructNode(T Node, UINT8 Type, UINT8 SubType) {
  static_assert(sizeof(T) <= 0xFFFF);
  Node.Header.Type = Type;
  Node.Header.SubType = SubType;
  Node.Header.Length[0] = uint8_t(sizeof(T));
  Node.Header.Length[1] = uint8_t(sizeof(T) >> 8);
  std::vector<uint8_t> Out(sizeof(T));
  std::memcpy(Out.data(), &Node, sizeof(T));
  return Out;
}

// Path without its final end node, then Tail (a path with its end node).
std::vector<uint8_t> AppendPath(const std::vector<uint8_t> &Path, const std::vector<uint8_t> &Tail);

}  // namespace sim
