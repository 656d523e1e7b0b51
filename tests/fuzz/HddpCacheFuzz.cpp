// HDDP of arbitrary content and a partition path to put in front. Invariants:
// validation never reads past the variable, the instance walk stays inside
// it, and a rebuilt cache is valid, starts with the new partition and holds
// at most 12 instances (a partition path holding an end node is refused). The hard-drive match and the node comparisons are
// run over the instances too, as the expansion does.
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
    MatchHardDriveNode(Node, reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Paths[0].data()));
    NodesContained(Node, reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Paths[0].data()));
    PciPathsCorrespond(Node, reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Paths[0].data()));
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
