/*
 * Serves the pool and page boot services from host memory, with malloc behind pool and anonymous
 * mappings behind pages. Each live block has a record in Blocks_, keyed by its start address,
 * which the free calls look up before they release anything. An allocation checks its arguments,
 * takes the next number from a counter shared by pool and pages, may be made to fail at that
 * number, and is then filled and recorded. Marking a block as kept leaves it allocated as before
 * and only takes it off the leak list.
 */
#include "Pool.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "Firmware.h"

namespace sim {

namespace {
// Fresh pool is not zeroed on firmware; filling it makes code that relies on
// zeroed memory fail in tests instead of on a machine.
constexpr uint8_t kFreshFill = 0xAF;

bool ValidMemoryType(EFI_MEMORY_TYPE Type) {
  // OEM (0x70000000..0x7FFFFFFF) and OS (0x80000000..) types are allowed.
  auto T = static_cast<uint32_t>(Type);
  // Values from EfiMaxMemoryType up to 0x6FFFFFFF fail both tests. The comparison is unsigned
  // because OS types have the top bit set and would be negative as signed 32-bit numbers.
  return (T < EfiMaxMemoryType && Type != EfiConventionalMemory && Type != EfiPersistentMemory &&
          Type != EfiUnacceptedMemoryType) ||
         T >= 0x70000000u;
}
}  // namespace

std::string PoolBlock::Describe() const {
  std::ostringstream S;
  S << (Pages ? "pages" : "pool") << " block #" << Ordinal << " of " << Size << " bytes (memory type "
    << static_cast<int>(Type) << ") at " << Address;
  return S.str();
}

// Releases whatever is still live, kept blocks included, so no pointer handed out may be used
// after the tracker is gone. The Pages flag selects the release call that matches how the block
// was obtained.
PoolTracker::~PoolTracker() {
  for (auto &[Address, Block] : Blocks_) {
    if (Block.Pages) {
      munmap(Block.Address, Block.Size);
    } else {
      std::free(Block.Address);
    }
  }
}

// Numbers the request, then looks the number up: with Count_ at 5, the next request is number 6
// and fails if 6 is in the set. A failed request uses up its number too.
bool PoolTracker::ShouldFail() {
  Count_++;
  return FailOrdinals_.count(Count_) != 0;
}

// Invalid arguments leave *Buffer untouched and use no number. Later failures leave it null.
EFI_STATUS PoolTracker::AllocatePool(EFI_MEMORY_TYPE Type, UINTN Size, VOID **Buffer) {
  if (Buffer == nullptr || !ValidMemoryType(Type)) {
    return EFI_INVALID_PARAMETER;
  }
  *Buffer = nullptr;
  if (ShouldFail()) {
    return EFI_OUT_OF_RESOURCES;
  }
  // Exactly 4 GiB still passes. Without a cap, the fill below would write to every byte of a huge
  // request.
  if (Size > (1ull << 32)) {
    return EFI_OUT_OF_RESOURCES;
  }
  // A zero-size request still gives a distinct block that must be freed.
  void *P = std::malloc(Size == 0 ? 1 : Size);
  if (P == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  std::memset(P, kFreshFill, Size == 0 ? 1 : Size);
  Track(P, Size, Type, false);
  *Buffer = P;
  return EFI_SUCCESS;
}

// Must follow ShouldFail for the same request with no other allocation in between, because Count_
// is read here as this block's ordinal.
void PoolTracker::Track(void *Address, size_t Size, EFI_MEMORY_TYPE Type, bool Pages) {
  PoolBlock B;
  B.Address = Address;
  B.Size = Size;
  B.Type = Type;
  B.Ordinal = Count_;
  B.Pages = Pages;
  for (auto &Pred : KeepPredicates_) {
    // Once one predicate has accepted the block, the remaining ones are not called.
    B.Kept = B.Kept || Pred(B);
  }
  Blocks_[Address] = B;
}

// Goes through the counted path, so these allocations also use up ordinals and can be made to
// fail.
void *PoolTracker::Allocate(size_t Size, EFI_MEMORY_TYPE Type) {
  void *P = nullptr;
  return AllocatePool(Type, Size, &P) == EFI_SUCCESS ? P : nullptr;
}

EFI_STATUS PoolTracker::FreePool(VOID *Buffer) {
  auto It = Blocks_.find(Buffer);
  // Page blocks are refused here because they come from mmap and cannot be passed to free.
  if (Buffer == nullptr || It == Blocks_.end() || It->second.Pages) {
    ReportFault(Buffer == nullptr ? std::string("FreePool(NULL)")
                                  : "FreePool of a pointer that is not a live pool block: " +
                                        std::to_string(reinterpret_cast<uintptr_t>(Buffer)));
    return EFI_INVALID_PARAMETER;
  }
  std::memset(Buffer, 0xDF, It->second.Size);
  std::free(Buffer);
  Blocks_.erase(It);
  return EFI_SUCCESS;
}

EFI_STATUS PoolTracker::AllocatePages(EFI_ALLOCATE_TYPE Type, EFI_MEMORY_TYPE MemoryType, UINTN Pages,
                                      EFI_PHYSICAL_ADDRESS *Memory) {
  if (Memory == nullptr || Type >= MaxAllocateType || !ValidMemoryType(MemoryType)) {
    return EFI_INVALID_PARAMETER;
  }
  if (Type == AllocateAddress) {
    // Host memory cannot be placed at a chosen physical address.
    return EFI_NOT_FOUND;
  }
  if (ShouldFail()) {
    return EFI_OUT_OF_RESOURCES;
  }
  // The upper limit of 2^20 pages is 4 GiB, so the multiplication below cannot overflow. Since the
  // number is already taken, a request refused here still counts.
  if (Pages == 0 || Pages > (1ull << 20)) {
    return Pages == 0 ? EFI_INVALID_PARAMETER : EFI_OUT_OF_RESOURCES;
  }
  size_t Size = Pages * EFI_PAGE_SIZE;
  int Flags = MAP_PRIVATE | MAP_ANONYMOUS;
  if (Type == AllocateMaxAddress && *Memory < (1ull << 32)) {
    // Below-4 GiB requests (tables for legacy code) get memory from the low
    // 2 GiB of the address space, which the host can give.
    Flags |= MAP_32BIT;
  }
  void *P = mmap(nullptr, Size, PROT_READ | PROT_WRITE, Flags, -1, 0);
  if (P == MAP_FAILED) {
    return EFI_OUT_OF_RESOURCES;
  }
  auto Address = static_cast<EFI_PHYSICAL_ADDRESS>(reinterpret_cast<uintptr_t>(P));
  // The limit applies to the last byte: one page at 0x7FFFF000 ends at 0x7FFFFFFF and fits that
  // limit exactly. The check is needed because the flag above only narrows the range, and limits
  // of 4 GiB or more go without it. On failure *Memory still holds the caller's limit.
  if (Type == AllocateMaxAddress && Address + Size - 1 > *Memory) {
    munmap(P, Size);
    return EFI_OUT_OF_RESOURCES;
  }
  std::memset(P, kFreshFill, Size);
  Track(P, Size, MemoryType, true);
  *Memory = Address;
  return EFI_SUCCESS;
}

EFI_STATUS PoolTracker::FreePages(EFI_PHYSICAL_ADDRESS Memory, UINTN Pages) {
  void *P = reinterpret_cast<void *>(static_cast<uintptr_t>(Memory));
  auto It = Blocks_.find(P);
  if (It == Blocks_.end() || !It->second.Pages) {
    ReportFault("FreePages of memory that AllocatePages did not return: " + std::to_string(Memory));
    return EFI_NOT_FOUND;
  }
  // A block is freed whole or not at all: returning 1 page of a 4-page block fails and leaves all
  // 4 live.
  if (It->second.Size != Pages * EFI_PAGE_SIZE) {
    ReportFault("FreePages with a page count other than allocated: " + It->second.Describe());
    return EFI_INVALID_PARAMETER;
  }
  munmap(P, It->second.Size);
  Blocks_.erase(It);
  return EFI_SUCCESS;
}

// The mark lives in the block's record and disappears when the block is freed.
void PoolTracker::Keep(const void *Address) {
  auto It = Blocks_.find(Address);
  if (It == Blocks_.end()) {
    ReportFault("Keep() of a pointer that is not a live pool block");
    return;
  }
  It->second.Kept = true;
}

// Covers blocks that are live now and, through Track, those allocated later. The predicate is
// moved into the list last because the loop still needs it.
void PoolTracker::KeepIf(std::function<bool(const PoolBlock &)> Predicate) {
  for (auto &[Address, Block] : Blocks_) {
    Block.Kept = Block.Kept || Predicate(Block);
  }
  KeepPredicates_.push_back(std::move(Predicate));
}

// Marks only the blocks live at this moment; later allocations can still count as leaks.
void PoolTracker::KeepAll() {
  for (auto &[Address, Block] : Blocks_) {
    Block.Kept = true;
  }
}

// Ordinals are absolute, not relative to this call. ShouldFail raises the count before it looks,
// so the current count itself is already too late.
void PoolTracker::FailAt(uint64_t Ordinal) { FailOrdinals_.insert(Ordinal); }
void PoolTracker::ClearFailures() { FailOrdinals_.clear(); }

bool PoolTracker::IsLive(const void *Address) const { return Blocks_.count(Address) != 0; }

// Matches only a block's start address, not one inside it. The result points into Blocks_ and is
// valid until that block is freed.
const PoolBlock *PoolTracker::Find(const void *Address) const {
  auto It = Blocks_.find(Address);
  return It == Blocks_.end() ? nullptr : &It->second;
}

std::vector<PoolBlock> PoolTracker::Live() const {
  std::vector<PoolBlock> Out;
  for (auto &[Address, Block] : Blocks_) {
    Out.push_back(Block);
  }
  // Sorted by ordinal because the map's own order says nothing about the order of the requests.
  std::sort(Out.begin(), Out.end(), [](const PoolBlock &A, const PoolBlock &B) { return A.Ordinal < B.Ordinal; });
  return Out;
}

std::vector<PoolBlock> PoolTracker::Leaks() const {
  std::vector<PoolBlock> Out;
  for (auto &B : Live()) {
    if (!B.Kept) {
      Out.push_back(B);
    }
  }
  return Out;
}

}  // namespace sim

// ---- The services ---------------------------------------------------------------

namespace sim {
namespace {
// The table holds plain function pointers with no room for a tracker, so each service looks up the
// current firmware on every call.
EFI_STATUS EFIAPI AllocatePoolService(EFI_MEMORY_TYPE PoolType, UINTN Size, VOID **Buffer) {
  return Firmware::Service([&] { return Firmware::Current().Pool().AllocatePool(PoolType, Size, Buffer); });
}
EFI_STATUS EFIAPI FreePoolService(VOID *Buffer) {
  return Firmware::Service([&] { return Firmware::Current().Pool().FreePool(Buffer); });
}
EFI_STATUS EFIAPI AllocatePagesService(EFI_ALLOCATE_TYPE Type, EFI_MEMORY_TYPE MemoryType, UINTN Pages,
                                       EFI_PHYSICAL_ADDRESS *Memory) {
  return Firmware::Service(
      [&] { return Firmware::Current().Pool().AllocatePages(Type, MemoryType, Pages, Memory); });
}
EFI_STATUS EFIAPI FreePagesService(EFI_PHYSICAL_ADDRESS Memory, UINTN Pages) {
  return Firmware::Service([&] { return Firmware::Current().Pool().FreePages(Memory, Pages); });
}
}  // namespace

void InstallPoolServices(EFI_BOOT_SERVICES &Bs) {
  Bs.AllocatePool = AllocatePoolService;
  Bs.FreePool = FreePoolService;
  Bs.AllocatePages = AllocatePagesService;
  Bs.FreePages = FreePagesService;
}
}  // namespace sim
