// The whole UEFI boot with each of its allocations failing in turn: no crash,
// no leak, and a boot that did not start its image leaves a failure status
// in the entry.
#include "BootExecutionSimTest.h"
#include "Machine.h"
#include "Sweep.h"
#include "policy/VendorBootVariables.h"

using namespace oqtest;

namespace {

class BootLoadOptionSweepTest : public BootExecutionTest {};

TEST_F(BootLoadOptionSweepTest, EveryAllocationFailureFailsTheBootCleanly) {
  std::unique_ptr<sim::Machine> M;
  std::shared_ptr<sim::ScriptedImage> Loader;
  BootOptionEntry *Entries = nullptr;
  UINTN Count = 0;
  bool Started = false;
  EFI_STATUS Status = EFI_SUCCESS;

  auto Setup = [&](sim::Firmware &Fw) {
    ClearBootLibraryState();
    SetBootManagerCallerId(&gPenlowFileGuid);
    Store S{Fw};
    S.Set(u"OQ_UefiBootOrder", gOqVariableGuid, RecordBytes(OrderRecord({1})));
    S.Set(u"OQ_LegacyBootOrder", gOqVariableGuid, RecordBytes(OrderRecord({})));
    S.Set(u"OQ_BootOptions", gOqVariableGuid, Switches{}.Build());
    M = std::make_unique<sim::Machine>(Fw);
    Started = false;
    Loader = Fw.Images().AddScripted("os loader", [&](const sim::ScriptedStart &) {
      Started = true;
      return sim::ScriptedResult{};
    });
    M->Esp->AddFile(u"\\EFI\\OQ\\loader.efi", Fw.Images().StubBytes(Loader));
    OptionImage Stored;
    Stored.FilePath = ShortForm(M->EspPartition->Path(), "\\EFI\\OQ\\loader.efi");
    Stored.OptionalData = {1, 2, 3};
    S.SetOption(1, Stored);
    S.SetOrder(u"BootOrder", {1});
    // The entry comes from the store before the failures begin.
    Entries = GetBootOptionEntries(&Count);
  };
  auto Operation = [&](sim::Firmware &) {
    ASSERT_EQ(Count, 1u);
    Entries[0].BootStatus = EFI_SUCCESS;
    BootLoadOptionClearingScreen(&Entries[0]);
    Status = Entries[0].BootStatus;
    FreePool(Entries[0].ExitData);
    FreeBootOptionEntries(Entries, Count);
    ReleaseVendorBootPolicyState();
    ClearBootLibraryState();
    M.reset();
  };
  auto Check = [&](sim::Firmware &Fw, uint64_t Failed) {
    SCOPED_TRACE("allocation " + std::to_string(Failed));
    if (Started) {
      EXPECT_EQ(Status, EFI_SUCCESS);
    } else {
      EXPECT_TRUE(EFI_ERROR(Status));
    }
    // An image that was loaded is either started or unloaded again.
    for (const auto &Load : Fw.Record().Loads) {
      if (Load.Image != nullptr && !Started) {
        EXPECT_FALSE(Fw.Images().IsImage(Load.Image));
      }
    }
  };
  auto Result = sim::SweepAllocationFailures(Setup, Operation, Check);
  EXPECT_GT(Result.Runs, 10u);
  SetBootManagerCallerId(&gPenlowFileGuid);
}

}  // namespace
