// Boot-services memory of one simulated boot: AllocatePool/FreePool and
// AllocatePages/FreePages, tracked block by block. Each block remembers its
// memory type, its size and its ordinal (the how-many-th allocation of the
// boot it was), so a leak report names the allocation, and the Nth
// allocation can be made to fail with EFI_OUT_OF_RESOURCES.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "Uefi.h"

namespace sim {

struct PoolBlock {
  void *Address = nullptr;
  size_t Size = 0;          // bytes; pages * 4096 for page allocations
  EFI_MEMORY_TYPE Type = EfiBootServicesData;
  uint64_t Ordinal = 0;     // 1 for the first allocation of the boot
  bool Pages = false;
  bool Kept = false;
  std::string Describe() const;
};

class PoolTracker {
 public:
  PoolTracker() = default;
  ~PoolTracker();
  PoolTracker(const PoolTracker &) = delete;
  PoolTracker &operator=(const PoolTracker &) = delete;

  // The services' semantics (UEFI 2.10, section 7.2).
  EFI_STATUS AllocatePool(EFI_MEMORY_TYPE Type, UINTN Size, VOID **Buffer);
  EFI_STATUS FreePool(VOID *Buffer);
  EFI_STATUS AllocatePages(EFI_ALLOCATE_TYPE Type, EFI_MEMORY_TYPE MemoryType, UINTN Pages,
                           EFI_PHYSICAL_ADDRESS *Memory);
  EFI_STATUS FreePages(EFI_PHYSICAL_ADDRESS Memory, UINTN Pages);

  // For the simulator's own services that hand pool to the caller
  // (LocateHandleBuffer, OpenProtocolInformation, exit data ...). Counts as
  // an allocation, so it can be made to fail; returns NULL then.
  void *Allocate(size_t Size, EFI_MEMORY_TYPE Type = EfiBootServicesData);

  // Declares a block as meant to outlive the test (an installed record, a
  // cached copy). Keep() of a pointer that is not a live block is a fault.
  void Keep(const void *Address);
  // Keeps every live block, now and later, that the predicate accepts.
  void KeepIf(std::function<bool(const PoolBlock &)> Predicate);
  // Keeps every block that is live right now.
  void KeepAll();

  // Failure injection by ordinal: FailAt(AllocationCount() + 1) makes the
  // next allocation fail.
  void FailAt(uint64_t Ordinal);
  void ClearFailures();
  uint64_t AllocationCount() const { return Count_; }

  bool IsLive(const void *Address) const;
  const PoolBlock *Find(const void *Address) const;
  std::vector<PoolBlock> Live() const;
  // Live blocks that are not kept, by ordinal.
  std::vector<PoolBlock> Leaks() const;

 private:
  bool ShouldFail();
  // Records a fresh block under the ordinal ShouldFail just counted.
  void Track(void *Address, size_t Size, EFI_MEMORY_TYPE Type, bool Pages);
  // By address; nothing walks it in address order (Live sorts by ordinal),
  // so a hash keeps allocation and release constant-time however many
  // blocks a benchmark keeps alive.
  std::unordered_map<const void *, PoolBlock> Blocks_;
  std::vector<std::function<bool(const PoolBlock &)>> KeepPredicates_;
  std::set<uint64_t> FailOrdinals_;
  uint64_t Count_ = 0;
};

}  // namespace sim
