// Boots: RunBoot, ResetSystem wherever it is called, and the next boot.
#include "SimTest.h"
#include "UefiBootServicesTableLib.h"

namespace {

// Runs simulated boots through fw.RunBoot and checks how they end: by returning, or by a
// ResetSystem call that unwinds the running lambda. The outcome carries the reset's details, while
// the firmware object remembers that the boot is over until NextBoot starts another. Handles and
// the clock start anew there, but the record of resets carries on.
EFI_GUID gProto = {0xc0c0c0c0, 1, 2, {5, 5, 5, 5, 5, 5, 5, 5}};

class BootsTest : public sim::SimTest {};

TEST_F(BootsTest, ABootThatReturnsIsNotEnded) {
  auto Outcome = fw.RunBoot([] { gBS->Stall(10); });
  EXPECT_TRUE(Outcome.Returned());
  EXPECT_FALSE(fw.BootHasEnded());
}

TEST_F(BootsTest, ResetEndsTheBootAndIsRecorded) {
  bool After = false;
  // Reset data starts with a null-terminated CHAR16 string, here "hi" plus terminator: three
  // little-endian units, six bytes.
  UINT8 Data[] = {'h', 0, 'i', 0, 0, 0};
  auto Outcome = fw.RunBoot([&] {
    gRT->ResetSystem(EfiResetPlatformSpecific, EFI_ABORTED, sizeof(Data), Data);
    After = true;
  });
  EXPECT_FALSE(After);
  ASSERT_TRUE(Outcome.WasReset());
  EXPECT_EQ(Outcome.Reset->Type, EfiResetPlatformSpecific);
  EXPECT_EQ(Outcome.Reset->Status, EFI_ABORTED);
  EXPECT_EQ(Outcome.Reset->Data, std::vector<uint8_t>(Data, Data + sizeof(Data)));
  // Memory of a boot that ended by a reset is not a leak.
  VOID *P = nullptr;
  gBS->AllocatePool(EfiBootServicesData, 4, &P);
  {
    sim::FaultCollector Collect;
    EXPECT_TRUE(fw.CheckLeaks().empty());
    auto Again = fw.RunBoot([] {});
    EXPECT_EQ(Collect.Faults().size(), 1u);  // the boot is over until NextBoot
    // The empty lambda resets nothing, so this result can only stem from the boot that had already
    // ended.
    EXPECT_TRUE(Again.WasReset());
  }
}

TEST_F(BootsTest, ResetOutsideRunBootThrowsToTheTest) {
  EXPECT_THROW(gRT->ResetSystem(EfiResetCold, EFI_SUCCESS, 0, nullptr), sim::BootEnded);
  EXPECT_TRUE(fw.BootHasEnded());
}

TEST_F(BootsTest, NextBootStartsFreshAndRunsTheHooks) {
  EFI_HANDLE Old = fw.Handles().Add(gProto, nullptr);
  EFI_HANDLE OldImage = gImageHandle;
  fw.Record().Stamp();
  gBS->Stall(1000);
  int Hooks = 0;
  // Registered while boot 1 is already running, so the hook first runs in NextBoot and the count
  // is 1, not 2.
  fw.OnBootStart([&](sim::Firmware &F) {
    Hooks++;
    F.Handles().Add(gProto, nullptr);  // a device that comes back every boot
  });
  auto Outcome = fw.RunBoot([] { gRT->ResetSystem(EfiResetWarm, EFI_SUCCESS, 0, nullptr); });
  ASSERT_TRUE(Outcome.WasReset());
  fw.NextBoot();
  EXPECT_EQ(fw.BootNumber(), 2u);
  EXPECT_EQ(Hooks, 1);
  EXPECT_FALSE(fw.Handles().IsHandle(Old));
  EXPECT_EQ(fw.Handles().With(gProto).size(), 1u);
  EXPECT_EQ(fw.Events().Now(), 0u);
  // The library follows the machine into the new boot.
  EXPECT_EQ(gImageHandle, fw.ImageHandle());
  EXPECT_NE(gImageHandle, OldImage);
  EXPECT_EQ(fw.Record().Resets.at(0).Boot, 1u);
  EXPECT_EQ(fw.Record().Stamp().Boot, 2u);
}

TEST_F(BootsTest, NextBootWithoutAResetChecksForLeaks) {
  VOID *P = nullptr;
  ASSERT_EQ(gBS->AllocatePool(EfiBootServicesData, 3, &P), EFI_SUCCESS);
  // The collector must exist before NextBoot, because the leak check runs inside that call.
  sim::FaultCollector Collect;
  fw.NextBoot();
  ASSERT_EQ(Collect.Faults().size(), 1u);
  EXPECT_NE(Collect.Faults()[0].find("3 bytes"), std::string::npos);
}

}  // namespace
