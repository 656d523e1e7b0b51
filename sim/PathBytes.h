// Device paths as bytes, for the simulator's own use and for tests that
// check a recorded path. Every walk is bounded: a path without an end node
// or with a node shorter than its header is rejected, never overrun.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Uefi.h"

struct EFI_DEVICE_PATH_PROTOCOL;
struct EFI_GUID;

namespace sim {

// Paths longer than this are treated as corrupt.
constexpr size_t kMaxDevicePathBytes = 64 * 1024;

// Bytes of the first instance, up to (not including) its end node.
std::optional<size_t> FirstInstance(const EFI_DEVICE_PATH_PROTOCOL *Path);
// Bytes of the whole path including the end-entire node.
std::optional<size_t> PathSize(const EFI_DEVICE_PATH_PROTOCOL *Path);
// A copy of the whole path; empty for NULL or a corrupt path.
std::vector<uint8_t> PathBytes(const EFI_DEVICE_PATH_PROTOCOL *Path);
// The end-entire node on its own.
std::vector<uint8_t> EndPath();

// Calls Visit(Type, SubType, Node, Length) for each node before the first end
// node, stopping early when it returns false. True if an end node was reached
// within the bytes, false for a corrupt path or an early stop.
using NodeVisitor = std::function<bool(uint8_t Type, uint8_t SubType, const uint8_t *Node, size_t Length)>;
bool ForEachNode(const std::vector<uint8_t> &Path, const NodeVisitor &Visit);

// The file GUID of the last PIWG firmware-file node (4/6), if any.
std::optional<EFI_GUID> FvFileOf(const std::vector<uint8_t> &Path);
// The file-path nodes (4/4) joined with backslashes, e.g. "\EFI\BOOT\X.EFI".
std::u16string FilePathOf(const std::vector<uint8_t> &Path);

// Builders for tests and the simulator's own paths.
std::vector<uint8_t> FvFileNode(const EFI_GUID &File);
std::vector<uint8_t> FilePathNode(const std::u16string &Path);
std::vector<uint8_t> VendorHardwareNode(const EFI_GUID &Vendor);
// Nodes concatenated, followed by an end-entire node.
std::vector<uint8_t> MakePath(const std::vector<std::vector<uint8_t>> &Nodes);

inline EFI_DEVICE_PATH_PROTOCOL *AsPath(std::vector<uint8_t> &Bytes) {
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Bytes.data());
}

}  // namespace sim
