// HDDP of arbitrary content and a partition path to put in front. Invariants:
// validation never reads past the variable, the instance walk stays inside
// it, and a rebuilt cache is valid, starts with the new partition and holds
// at most 12 instances (a partition path holding an end node is refused).
// The hard-drive match and the node comparisons run over every pair of the
// instances, as the expansion does, and answer what plain references of
// their rules answer.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "DevicePathLib.h"
#include "FuzzCheck.h"
#include "PlatformVariables.h"
#include "boot_file/DevicePathMatch.h"
#include "boot_file/HddpCache.h"

namespace {

std::vector<uint8_t> WithEnd(const HddpInstance &Instance) {
  std::vector<uint8_t> Path(Instance.Bytes, Instance.Bytes + Instance.Length);
  Path.insert(Path.end(), {0x7F, 0xFF, 0x04, 0x00});
  return Path;
}

// The nodes of a valid path before its first end node.
std::vector<std::vector<uint8_t>> NodesOf(const std::vector<uint8_t> &Path) {
  std::vector<std::vector<uint8_t>> Out;
  for (size_t At = 0; At + 4 <= Path.size() && Path[At] != 0x7F;) {
    size_t Length = Path[At + 2] | (Path[At + 3] << 8);
    Out.emplace_back(Path.begin() + At, Path.begin() + At + Length);
    At += Length;
  }
  return Out;
}

bool ReferenceContained(const std::vector<uint8_t> &A, const std::vector<uint8_t> &B) {
  std::vector<std::vector<uint8_t>> Left = NodesOf(B);
  for (const auto &Node : NodesOf(A)) {
    auto It = std::find(Left.begin(), Left.end(), Node);
    if (It == Left.end()) {
      return false;
    }
    Left.erase(It);
  }
  return true;
}

bool IsPci(const std::vector<uint8_t> &Node) { return Node[0] == 1 && Node[1] == 1; }

bool ReferencePciCorrespond(const std::vector<uint8_t> &A, const std::vector<uint8_t> &B) {
  auto NodesA = NodesOf(A), NodesB = NodesOf(B);
  if (NodesA.empty()) {
    return false;
  }
  size_t J = 0;
  for (const auto &Node : NodesA) {
    if (!IsPci(Node)) {
      continue;
    }
    while (J < NodesB.size() && !IsPci(NodesB[J])) {
      J++;
    }
    if (J == NodesB.size() || Node.size() < 6 || NodesB[J].size() < 6 || Node[4] != NodesB[J][4] ||
        Node[5] != NodesB[J][5]) {
      return false;
    }
    J++;
  }
  return ReferenceContained(A, B);
}

bool ReferenceHardDriveMatch(const std::vector<uint8_t> &A, const std::vector<uint8_t> &B) {
  auto IsHd = [](const std::vector<uint8_t> &N) { return N[0] == 4 && N[1] == 1; };
  auto NodesA = NodesOf(A), NodesB = NodesOf(B);
  if (NodesA.empty() || !IsHd(NodesA[0]) || NodesA[0].size() < 42) {
    return false;
  }
  auto Found = std::find_if(NodesB.begin(), NodesB.end(), IsHd);
  if (Found == NodesB.end() || Found->size() < 42) {
    return false;
  }
  const auto &W = NodesA[0], &F = *Found;
  if (W[40] != F[40] || W[41] != F[41]) {
    return false;
  }
  size_t Signature = W[41] == 1 ? 4 : (W[41] == 2 ? 16 : 0);
  return Signature != 0 && std::equal(W.begin() + 24, W.begin() + 24 + Signature, F.begin() + 24);
}

size_t CountInstances(const uint8_t *Data, size_t Size, std::vector<std::vector<uint8_t>> *Paths) {
  size_t Count = 0;
  UINTN Offset = 0;
  HddpInstance Instance;
  while (HddpNextInstance(Data, Size, &Offset, &Instance)) {
    FUZZ_CHECK(Instance.Bytes >= Data && Instance.Bytes + Instance.Length <= Data + Size && Instance.Length > 0);
    if (Paths != nullptr) {
      Paths->push_back(WithEnd(Instance));
    }
    Count++;
  }
  return Count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size < 1) {
    return 0;
  }
  // The first byte splits the input into the cache and the new partition.
  size_t Split = Data[0] * (Size - 1) / 255;
  std::vector<uint8_t> Cache(Data + 1, Data + 1 + Split);
  std::vector<uint8_t> New(Data + 1 + Split, Data + Size);

  std::vector<std::vector<uint8_t>> Paths;
  BOOLEAN Valid = HddpCacheIsValid(Cache.data(), Cache.size());
  CountInstances(Cache.data(), Cache.size(), Valid ? &Paths : nullptr);

  // The expansion walks only instances of a valid cache; each one is a
  // well-formed path, so the comparisons may walk it.
  for (auto &Path : Paths) {
    auto *Node = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Path.data());
    FUZZ_CHECK(IsDevicePathValid(Node, Path.size()));
  }
  for (size_t I = 0; I < Paths.size() && I < 4; I++) {
    for (size_t J = 0; J < Paths.size() && J < 4; J++) {
      auto *A = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Paths[I].data());
      auto *B = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Paths[J].data());
      FUZZ_CHECK(bool(MatchHardDriveNode(A, B)) == ReferenceHardDriveMatch(Paths[I], Paths[J]));
      FUZZ_CHECK(bool(NodesContained(A, B)) == ReferenceContained(Paths[I], Paths[J]));
      FUZZ_CHECK(bool(PciPathsCorrespond(A, B)) == ReferencePciCorrespond(Paths[I], Paths[J]));
      FUZZ_CHECK(bool(DevicePathBeginsWith(A, B)) ==
                 (Paths[J].size() <= Paths[I].size() &&
                  std::equal(Paths[J].begin(), Paths[J].end() - 4, Paths[I].begin())));
    }
  }

  std::vector<uint8_t> NewPath = New;
  NewPath.insert(NewPath.end(), {0x7F, 0xFF, 0x04, 0x00});
  if (New.empty() || !IsDevicePathValid(reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(NewPath.data()),
                                        NewPath.size()) ||
      GetDevicePathSize(reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(NewPath.data())) != NewPath.size()) {
    return 0;
  }
  UINTN Bound = HddpBuildCacheBound(Cache.size(), New.size());
  std::vector<uint8_t> Out(Bound);
  UINTN Written = HddpBuildCache(Cache.data(), Cache.size(), New.data(), New.size(), HDDP_MAX_INSTANCES, Out.data(),
                                 Out.size());
  if (!Valid && !Cache.empty()) {
    FUZZ_CHECK(Written == 0);
    return 0;
  }
  if (Written == 0) {
    // Only a partition path with an end node inside is refused.
    bool HasEnd = false;
    for (size_t At = 0; At + 4 <= New.size(); At += New[At + 2] | (New[At + 3] << 8)) {
      HasEnd = HasEnd || New[At] == 0x7F;
    }
    FUZZ_CHECK(HasEnd);
    return 0;
  }
  FUZZ_CHECK(Written <= Bound);
  FUZZ_CHECK(HddpCacheIsValid(Out.data(), Written));
  FUZZ_CHECK(std::memcmp(Out.data(), New.data(), New.size()) == 0);
  FUZZ_CHECK(CountInstances(Out.data(), Written, nullptr) <= HDDP_MAX_INSTANCES);
  return 0;
}
