// Tarvik's start-up with each of its pool allocations failing in turn: no
// crash, no leak, the driver stays loaded with MeBootProtocol, and what the
// failed allocation was for (one record, or the package list) is left out
// while the rest works.
#include "Sweep.h"
#include "TarvikMachine.h"
#include "UefiBootServicesTableLib.h"

namespace tarviktest {
namespace {

struct StartUpSeen {
  EFI_STATUS Status = EFI_NOT_STARTED;
  bool Loaded = false;
  bool MeBoot = false;
  bool Cira = false;      // the 0xF4 record, whole, and its choice records CIRA
  bool Mebx = false;      // the 0xF6 record, whole, and its choice records the MEBx request
  size_t Packages = 0;
  EFI_STATUS HotkeyStatus = EFI_NOT_STARTED;  // the list taken after start-up
  std::vector<UINT16> Hotkeys;
};

class TarvikStartUpSweepTest : public sim::SimTest {};

TEST_F(TarvikStartUpSweepTest, EveryAllocationFailureLeavesOutOnlyWhatItHits) {
  std::unique_ptr<TarvikMachine> M;
  StartUpSeen Seen;
  auto Setup = [&](sim::Firmware &Fw) {
    M = std::make_unique<TarvikMachine>(Fw);
    ASSERT_NE(M->LoadTarvik(), nullptr);
    Seen = {};
  };
  auto RecordWorks = [&](const EFI_GUID &Guid, UINT16 StringId, UINT32 FlagsAfter) {
    StartupMenuExtension *R = M->Record(Guid);
    if (R == nullptr) {
      return false;
    }
    EXPECT_EQ(R->StringId, StringId);
    EXPECT_EQ(R->ExitMenu, 1);
    M->Fw.Pool().Keep(R);
    M->Policy.SetFlags(ME_POLICY_FLAG_MEBX_GRANTED | ME_POLICY_FLAG_CIRA_REQUEST);
    R->ExtensionCallback();
    return M->Policy.Flags() == FlagsAfter;
  };
  auto Operation = [&](sim::Firmware &Fw) {
    Seen.Status = gBS->StartImage(M->Image(), nullptr, nullptr);
    Seen.Loaded = Fw.Images().IsImage(M->Image());
    VOID *Interface = nullptr;
    Seen.MeBoot = !EFI_ERROR(gBS->HandleProtocol(M->Image(), &gMeBootProtocolGuid, &Interface));
    Seen.Packages = M->TarvikPackageLists();
    Seen.Cira = RecordWorks(gStartupMenuExtensionF4Guid, 2, ME_POLICY_FLAG_CIRA_REQUEST);
    Seen.Mebx = RecordWorks(gStartupMenuExtensionF6Guid, 3, 0);
    if (Seen.MeBoot) {
      UINTN Count = 0;
      EFI_KEY_DATA *Keys = nullptr;
      Seen.HotkeyStatus = M->MeBoot().GetHotkeyList(&Count, &Keys);
      if (Keys != nullptr) {
        Seen.Hotkeys = ScanCodes(Keys, Count);
        gBS->FreePool(Keys);
      }
    }
    M.reset();
  };
  auto Check = [&](sim::Firmware &, uint64_t Failed) {
    SCOPED_TRACE("allocation " + std::to_string(Failed));
    EXPECT_EQ(Seen.Status, EFI_SUCCESS);
    EXPECT_TRUE(Seen.Loaded);
    EXPECT_TRUE(Seen.MeBoot);
    // One thing at most is missing: a record, the package list, or the
    // hotkey list asked for after start-up (its allocation is swept too).
    bool NoList = Seen.HotkeyStatus == EFI_OUT_OF_RESOURCES;
    EXPECT_TRUE(Seen.HotkeyStatus == EFI_SUCCESS || NoList);
    EXPECT_EQ(Seen.Hotkeys, (NoList ? std::vector<UINT16>{} : std::vector<UINT16>{SCAN_F4, SCAN_F6}));
    int Missing = !Seen.Cira + !Seen.Mebx + (Seen.Packages == 0) + NoList;
    EXPECT_EQ(Missing, 1);
    EXPECT_LE(Seen.Packages, 1u);
  };
  auto Result = sim::SweepAllocationFailures(Setup, Operation, Check);
  // The package list's copy, the two records and the hotkey list at least.
  EXPECT_GE(Result.Allocations, 4u);
  EXPECT_EQ(Result.Runs, Result.Allocations);
}

}  // namespace
}  // namespace tarviktest
