// Pool tracking, the leak check, failure injection and the sweep.
#include <gtest/gtest-spi.h>

#include "SimTest.h"
#include "Sweep.h"
#include "UefiBootServicesTableLib.h"

namespace {

// Exercises the pool's bookkeeping: every allocation gets an ordinal, blocks still held at a leak
// check are reported by it, and a chosen ordinal can be made to fail. Tests that provoke faults
// catch them in a FaultCollector, so that they do not fail the test itself. The last two build on
// all of this: the sweep repeats an operation on machines of its own, failing a different
// allocation each time and checking for leaks.
class PoolTest : public sim::SimTest {};

// Returns null when the allocation fails. The caller owns the block and has to free it, or the
// fixture's leak check fails the test.
VOID *Allocate(UINTN Size, EFI_MEMORY_TYPE Type = EfiBootServicesData) {
  VOID *P = nullptr;
  return gBS->AllocatePool(Type, Size, &P) == EFI_SUCCESS ? P : nullptr;
}

TEST_F(PoolTest, ALeakIsReportedWithSizeAndOrdinalUnlessKept) {
  std::vector<std::string> Faults;
  std::vector<sim::PoolBlock> Leaks;
  {
    // A machine of its own, so that its leaks do not fail this test.
    sim::FaultCollector Collect;
    sim::Firmware Inner;
    auto *Bs = Inner.BootServices();
    VOID *Freed = nullptr, *Leaked = nullptr, *Kept = nullptr;
    ASSERT_EQ(Bs->AllocatePool(EfiBootServicesData, 10, &Freed), EFI_SUCCESS);
    ASSERT_EQ(Bs->AllocatePool(EfiLoaderData, 24, &Leaked), EFI_SUCCESS);
    ASSERT_EQ(Bs->AllocatePool(EfiBootServicesData, 5, &Kept), EFI_SUCCESS);
    EXPECT_EQ(Bs->FreePool(Freed), EFI_SUCCESS);
    Inner.Pool().Keep(Kept);
    // Returns the leaked blocks and also raises a fault for them; both are copied out before the
    // inner machine goes away.
    Leaks = Inner.CheckLeaks();
    Faults = Collect.Faults();
  }
  ASSERT_EQ(Leaks.size(), 1u);
  EXPECT_EQ(Leaks[0].Size, 24u);
  EXPECT_EQ(Leaks[0].Type, EfiLoaderData);
  // Ordinals count from 1 and include freed and kept blocks: 10 bytes is #1, 24 bytes #2, 5 bytes
  // #3.
  EXPECT_EQ(Leaks[0].Ordinal, 2u);
  ASSERT_EQ(Faults.size(), 1u);
  EXPECT_NE(Faults[0].find("pool block #2 of 24 bytes"), std::string::npos) << Faults[0];
}

TEST_F(PoolTest, TheFixturesLeakCheckFailsTheTest) {
  VOID *P = Allocate(7);
  static sim::Firmware *Machine;
  Machine = &fw;
  // P is the latest allocation, so the count is its ordinal, however many the fixture made before.
  const std::string Expected = "leaked pool block #" + std::to_string(fw.Pool().AllocationCount()) + " of 7 bytes";
  EXPECT_NONFATAL_FAILURE(Machine->CheckLeaks(), Expected);
  // Freed only now, so that the fixture's own check at the end finds nothing.
  gBS->FreePool(P);
}

TEST_F(PoolTest, FreeOfAnUnknownPointerIsAFault) {
  int NotPool = 0;
  VOID *P = Allocate(4);
  ASSERT_NE(P, nullptr);
  ASSERT_EQ(gBS->FreePool(P), EFI_SUCCESS);
  sim::FaultCollector Collect;
  EXPECT_EQ(gBS->FreePool(&NotPool), EFI_INVALID_PARAMETER);
  EXPECT_EQ(gBS->FreePool(P), EFI_INVALID_PARAMETER);  // twice
  EXPECT_EQ(Collect.Faults().size(), 2u);
}

TEST_F(PoolTest, NthAllocationFailsAndFreshPoolIsNotZeroed) {
  // FailAt takes an absolute ordinal. With n allocations so far, First is n+1, Second is n+2 and
  // fails, and Third is n+3 and succeeds again.
  fw.Pool().FailAt(fw.Pool().AllocationCount() + 2);
  VOID *First = Allocate(8);
  // Starts as a non-null value to show that a failed allocation writes null.
  VOID *Second = (VOID *)1;
  EXPECT_EQ(gBS->AllocatePool(EfiBootServicesData, 8, &Second), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(Second, nullptr);
  VOID *Third = Allocate(8);
  ASSERT_NE(First, nullptr);
  ASSERT_NE(Third, nullptr);
  EXPECT_NE(*static_cast<UINT8 *>(First), 0);
  gBS->FreePool(First);
  gBS->FreePool(Third);
  EXPECT_EQ(gBS->AllocatePool(EfiConventionalMemory, 8, &First), EFI_INVALID_PARAMETER);
}

TEST_F(PoolTest, PagesAreTrackedAndLowRequestsStayLow) {
  EFI_PHYSICAL_ADDRESS Any = 0, Low = 0xFFFFFFFF;
  ASSERT_EQ(gBS->AllocatePages(AllocateAnyPages, EfiBootServicesData, 2, &Any), EFI_SUCCESS);
  // Low is the highest acceptable address on the way in and the address of the page on the way
  // out.
  ASSERT_EQ(gBS->AllocatePages(AllocateMaxAddress, EfiReservedMemoryType, 1, &Low), EFI_SUCCESS);
  EXPECT_LT(Low, 0x100000000ull);
  EXPECT_EQ(Any % EFI_PAGE_SIZE, 0u);
  // Writes the last byte of the second page, offset 8191, so both pages must be real memory.
  static_cast<UINT8 *>(reinterpret_cast<void *>(Any))[2 * EFI_PAGE_SIZE - 1] = 1;
  // Each call counts as one leak, whatever its number of pages.
  EXPECT_EQ(fw.Pool().Leaks().size(), 2u);
  EXPECT_EQ(gBS->FreePages(Any, 2), EFI_SUCCESS);
  EXPECT_EQ(gBS->FreePages(Low, 1), EFI_SUCCESS);
  EFI_PHYSICAL_ADDRESS Fixed = 0x1000;
  EXPECT_EQ(gBS->AllocatePages(AllocateAddress, EfiBootServicesData, 1, &Fixed), EFI_NOT_FOUND);
}

// An operation with three allocations that cleans up on every failure path,
// and one that leaks its first block when the second allocation fails.
EFI_STATUS Careful() {
  VOID *A = Allocate(1), *B = nullptr, *C = nullptr;
  if (A == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  if ((B = Allocate(2)) == nullptr) {
    gBS->FreePool(A);
    return EFI_OUT_OF_RESOURCES;
  }
  if ((C = Allocate(3)) == nullptr) {
    gBS->FreePool(A);
    gBS->FreePool(B);
    return EFI_OUT_OF_RESOURCES;
  }
  gBS->FreePool(A);
  gBS->FreePool(B);
  gBS->FreePool(C);
  return EFI_SUCCESS;
}

EFI_STATUS Sloppy() {
  VOID *A = Allocate(1);
  VOID *B = Allocate(2);
  // Both allocations are made before either is checked. If the first fails, B is freed and nothing
  // stays behind; if the second fails, A remains, and the sweep test depends on that.
  if (A == nullptr || B == nullptr) {
    if (B != nullptr) {
      gBS->FreePool(B);
    }
    return EFI_OUT_OF_RESOURCES;  // forgets A
  }
  gBS->FreePool(A);
  gBS->FreePool(B);
  return EFI_SUCCESS;
}

TEST_F(PoolTest, SweepVisitsEveryAllocationOfAnOperation) {
  std::vector<uint64_t> Failed;
  std::vector<EFI_STATUS> Statuses;
  auto Setup = [](sim::Firmware &Fw) {
    // Allocations of the setup are not swept.
    VOID *P = nullptr;
    Fw.BootServices()->AllocatePool(EfiBootServicesData, 1, &P);
    Fw.Pool().Keep(P);
  };
  EFI_STATUS Last = EFI_SUCCESS;
  // Last carries the status from the operation to the check that follows it, which gets the
  // ordinal K of the allocation made to fail. K counts from 1 within the operation, although the
  // setup has already allocated.
  auto Result = sim::SweepAllocationFailures(
      Setup, [&](sim::Firmware &) { Last = Careful(); },
      [&](sim::Firmware &, uint64_t K) {
        Failed.push_back(K);
        Statuses.push_back(Last);
      });
  EXPECT_EQ(Result.Allocations, 3u);
  EXPECT_EQ(Result.Runs, 3u);
  EXPECT_EQ(Failed, (std::vector<uint64_t>{1, 2, 3}));
  EXPECT_EQ(Statuses, (std::vector<EFI_STATUS>(3, EFI_OUT_OF_RESOURCES)));
  // The fixture's machine and library binding are back.
  EXPECT_EQ(gBS, fw.BootServices());
  EXPECT_EQ(&sim::Firmware::Current(), &fw);
}

TEST_F(PoolTest, SweepCatchesALeakOnAFailurePath) {
  std::vector<std::string> Faults;
  {
    sim::FaultCollector Collect;
    auto Result = sim::SweepAllocationFailures([](sim::Firmware &) {}, [](sim::Firmware &) { Sloppy(); });
    EXPECT_EQ(Result.Allocations, 2u);
    Faults = Collect.Faults();
  }
  ASSERT_EQ(Faults.size(), 1u);
  // Failing allocation 2 leaves block #1, which is A in Sloppy.
  EXPECT_NE(Faults[0].find("with allocation 2 of 2 failing: leaked pool block #1"), std::string::npos) << Faults[0];
}

}  // namespace
