/*
 * Measures, copies, scans and builds device paths as runs of nodes, each starting with a type, a
 * subtype and a 16-bit little-endian length. A raw path pointer carries no size, so those walks
 * stop at a fixed bound, while the scanners take a byte vector and stop at its end. The scanners
 * also stop at an end node of either subtype, so of a path with several instances they see the
 * first. The builders return nodes without an end node, and the path is complete once they are
 * joined and terminated.
 */
#include "PathBytes.h"

#include <cstring>

#include "DevicePath.h"

namespace sim {

namespace {
// Walks the nodes; returns the offset of the first end node whose subtype
// is accepted, or nothing for a corrupt path.
std::optional<size_t> FindEnd(const EFI_DEVICE_PATH_PROTOCOL *Path, bool InstanceEnds) {
  if (Path == nullptr) {
    return std::nullopt;
  }
  auto *P = reinterpret_cast<const uint8_t *>(Path);
  size_t Offset = 0;
  // The bound applies to the header, so an end node at offset 65532 is still found and gives a
  // path of exactly 65536 bytes.
  while (Offset + 4 <= kMaxDevicePathBytes) {
    const uint8_t Type = P[Offset];
    const uint8_t SubType = P[Offset + 1];
    const size_t Length = P[Offset + 2] | (static_cast<size_t>(P[Offset + 3]) << 8);
    // A zero length would leave Offset where it is and loop forever.
    if (Length < 4) {
      return std::nullopt;
    }
    // With InstanceEnds false, an end-instance node is stepped over like any other, so the size
    // covers all instances.
    if (Type == END_DEVICE_PATH_TYPE &&
        (SubType == END_ENTIRE_DEVICE_PATH_SUBTYPE || (InstanceEnds && SubType == END_INSTANCE_DEVICE_PATH_SUBTYPE))) {
      return Offset;
    }
    Offset += Length;
  }
  return std::nullopt;
}

// The stored length includes the header: a 16-byte GUID gives 20, written as 0x14, 0x00. Size must
// not exceed 65531 to fit the field.
std::vector<uint8_t> Node(uint8_t Type, uint8_t SubType, const void *Body, size_t Size) {
  std::vector<uint8_t> N(4 + Size);
  N[0] = Type;
  N[1] = SubType;
  N[2] = static_cast<uint8_t>((4 + Size) & 0xFF);
  N[3] = static_cast<uint8_t>((4 + Size) >> 8);
  if (Size != 0) {
    std::memcpy(N.data() + 4, Body, Size);
  }
  return N;
}
}  // namespace

std::optional<size_t> FirstInstance(const EFI_DEVICE_PATH_PROTOCOL *Path) { return FindEnd(Path, true); }

std::optional<size_t> PathSize(const EFI_DEVICE_PATH_PROTOCOL *Path) {
  auto End = FindEnd(Path, false);
  if (!End) {
    return std::nullopt;
  }
  return *End + END_DEVICE_PATH_LENGTH;
}

std::vector<uint8_t> PathBytes(const EFI_DEVICE_PATH_PROTOCOL *Path) {
  auto Size = PathSize(Path);
  if (!Size) {
    return {};
  }
  auto *P = reinterpret_cast<const uint8_t *>(Path);
  return std::vector<uint8_t>(P, P + *Size);
}

std::vector<uint8_t> EndPath() { return {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4, 0}; }

bool ForEachNode(const std::vector<uint8_t> &Path, const NodeVisitor &Visit) {
  size_t Offset = 0;
  while (Offset + 4 <= Path.size()) {
    const size_t Length = Path[Offset + 2] | (static_cast<size_t>(Path[Offset + 3]) << 8);
    if (Length < 4 || Offset + Length > Path.size()) {
      return false;
    }
    if (Path[Offset] == END_DEVICE_PATH_TYPE) {
      return true;
    }
    if (!Visit(Path[Offset], Path[Offset + 1], Path.data() + Offset, Length)) {
      return false;
    }
    Offset += Length;
  }
  return false;
}

// The visitor keeps returning true, so a later match replaces an earlier one. The walk's result is
// ignored: a GUID found before a corrupt node is still returned.
std::optional<EFI_GUID> FvFileOf(const std::vector<uint8_t> &Path) {
  std::optional<EFI_GUID> Found;
  ForEachNode(Path, [&](uint8_t Type, uint8_t SubType, const uint8_t *Node, size_t Length) {
    // 20 is the 4-byte header plus the GUID.
    if (Type == MEDIA_DEVICE_PATH && SubType == MEDIA_PIWG_FW_FILE_DP && Length >= 20) {
      EFI_GUID G;
      std::memcpy(&G, Node + 4, sizeof(G));
      Found = G;
    }
    return true;
  });
  return Found;
}

std::u16string FilePathOf(const std::vector<uint8_t> &Path) {
  std::u16string Out;
  ForEachNode(Path, [&](uint8_t Type, uint8_t SubType, const uint8_t *Node, size_t Length) {
    if (Type == MEDIA_DEVICE_PATH && SubType == MEDIA_FILEPATH_DP) {
      std::u16string Part;
      // Stops before an odd trailing byte, which cannot form a whole character.
      for (size_t K = 4; K + 1 < Length; K += 2) {
        char16_t C = static_cast<char16_t>(Node[K] | (Node[K + 1] << 8));
        if (C == 0) {
          break;
        }
        Part += C;
      }
      // Adds a separator only where neither side has one: "\EFI" and "BOOT" become "\EFI\BOOT".
      if (!Out.empty() && Out.back() != u'\\' && (Part.empty() || Part.front() != u'\\')) {
        Out += u'\\';
      }
      Out += Part;
    }
    return true;
  });
  return Out;
}

std::vector<uint8_t> FvFileNode(const EFI_GUID &File) {
  return Node(MEDIA_DEVICE_PATH, MEDIA_PIWG_FW_FILE_DP, &File, sizeof(File));
}

std::vector<uint8_t> FilePathNode(const std::u16string &Path) {
  // The extra character stores the terminating null, so "AB" makes a 10-byte node.
  return Node(MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP, Path.c_str(), (Path.size() + 1) * sizeof(char16_t));
}

std::vector<uint8_t> VendorHardwareNode(const EFI_GUID &Vendor) {
  return Node(HARDWARE_DEVICE_PATH, HW_VENDOR_DP, &Vendor, sizeof(Vendor));
}

std::vector<uint8_t> MakePath(const std::vector<std::vector<uint8_t>> &Nodes) {
  std::vector<uint8_t> Out;
  for (const auto &N : Nodes) {
    Out.insert(Out.end(), N.begin(), N.end());
  }
  auto End = EndPath();
  Out.insert(Out.end(), End.begin(), End.end());
  return Out;
}

}  // namespace sim
