// Tarvik's start-up as the DXE dispatcher runs it, over the sources a
// platform may or may not provide: what it installs, in which order, what it
// fetches and registers, and what its MeBootProtocol answers afterwards.
#include <algorithm>
#include <functional>
#include <string>

#include "HiiDatabase.h"
#include "ImageGuids.h"
#include "PlatformSettings.h"
#include "PlatformVariables.h"
#include "Protocol/BootRefreshMarkerProtocol.h"
#include "TarvikMachine.h"
#include "UefiBootServicesTableLib.h"

namespace tarviktest {
namespace {

// Tarvik's machine with the optional sources of these tests and watches on
// what Tarvik installs.
struct StartUpRig : TarvikMachine {
  explicit StartUpRig(sim::Firmware &F) : TarvikMachine(F) {}

  // Empty unless a test emplaces it, so by default the machine runs without this source. The same
  // holds for Marker.
  std::optional<sim::UsbPortFilterStandIn> Filter;
  std::optional<sim::MarkerStandIn> Marker;
  sim::ProtocolWatch MeBootWatch{Fw, gMeBootProtocolGuid};
  // Counts installations by whoever makes them, so a Marker emplaced by a test is counted along
  // with Tarvik's own.
  sim::ProtocolWatch MarkerWatch{Fw, gBootRefreshMarkerProtocolGuid};
  sim::ProtocolWatch F4Watch{Fw, gStartupMenuExtensionF4Guid};
  sim::ProtocolWatch F6Watch{Fw, gStartupMenuExtensionF6Guid};

  // Tells three outcomes apart: no write of the token gives std::nullopt, otherwise the first
  // write decides, with a non-zero first byte meaning true.
  std::optional<bool> KeyboardLockWritten() const {
    for (const auto &A : Pcd.Writes()) {
      if (A.Token == PCD_ME_KEYBOARD_LOCK_TOKEN) {
        return A.Value.at(0) != 0;
      }
    }
    return std::nullopt;
  }
  // Only the status matters to the caller, so the list is freed here; left allocated, it would
  // still be there at the leak check of OnFreshMachine.
  EFI_STATUS HotkeyListStatus() {
    UINTN Count = 99;
    EFI_KEY_DATA *Keys = nullptr;
    EFI_STATUS Status = MeBoot().GetHotkeyList(&Count, &Keys);
    if (Keys != nullptr) {
      gBS->FreePool(Keys);
    }
    return Status;
  }
};

// SimTest has to stay the first base: bases are constructed in this order, and StartUpRig takes a
// reference to its fw and uses it at once.
class TarvikStartUpTest : public sim::SimTest, public StartUpRig {
 protected:
  TarvikStartUpTest() : StartUpRig(fw) {}
};

TEST_F(TarvikStartUpTest, InstallsItsProtocolsRecordsAndPackageInOrder) {
  Filter.emplace(fw);
  // The flag and the menu request together bring about the marker checked below; the case table
  // shows that neither is enough alone.
  SetBootModeFlag(true);
  Amt.Set(sim::AmtQuery::MenuRequested, true);
  Amt.Set(sim::AmtQuery::KeyboardLockRequested, true);

  EXPECT_EQ(StartTarvik(), EFI_SUCCESS);

  EXPECT_TRUE(fw.Images().IsImage(Image())) << "a driver stays loaded";
  ASSERT_EQ(Asf.Calls.size(), 1u) << "the ASF record is fetched once, at the first EnsureMeState";
  ASSERT_EQ(MeBootWatch.Installations.size(), 1u);
  EXPECT_EQ(MeBootWatch.Installations[0].Handle, Image());
  // The image's own static table, every one of its fifteen slots filled.
  EXPECT_EQ(fw.Pool().Find(&MeBoot()), nullptr);
  // Views the table as plain pointers, so one count finds an empty slot wherever it is. The 15 has
  // to follow the protocol's layout.
  const auto *Slots = reinterpret_cast<void *const *>(&MeBoot());
  EXPECT_EQ(std::count(Slots, Slots + 15, nullptr), 0);
  ASSERT_EQ(MarkerWatch.Installations.size(), 1u);
  // The marker carries no interface: its presence alone is the signal, and it sits on a handle
  // other than the image's.
  EXPECT_EQ(MarkerWatch.Installations[0].Interface, nullptr);
  EXPECT_NE(MarkerWatch.Installations[0].Handle, Image());
  ASSERT_EQ(F4Watch.Installations.size(), 1u);
  ASSERT_EQ(F6Watch.Installations.size(), 1u);
  ASSERT_EQ(Filter->Calls.size(), 1u);
  EXPECT_NE(Filter->Callback(), nullptr);
  EXPECT_EQ(KeyboardLockWritten(), true);
  EXPECT_EQ(TarvikPackageLists(), 1u);

  // Fetch, protocol, marker, F4, F6, USB filter, keyboard lock.
  const sim::AmtStateCall *LockQuery = nullptr;
  // There is no break, so the last matching query is kept. LockQuery points into Amt.Calls, which
  // must not grow before Order is built.
  for (const auto &C : Amt.Calls) {
    if (C.Query == sim::AmtQuery::KeyboardLockRequested) {
      LockQuery = &C;
    }
  }
  ASSERT_NE(LockQuery, nullptr);
  const uint64_t Order[] = {Asf.Calls[0].Seq,         MeBootWatch.Installations[0].Seq,
                            MarkerWatch.Installations[0].Seq, F4Watch.Installations[0].Seq,
                            F6Watch.Installations[0].Seq,     Filter->Calls[0].Seq,
                            LockQuery->Seq};
  for (size_t I = 1; I < std::size(Order); I++) {
    EXPECT_LT(Order[I - 1], Order[I]) << "step " << I;
  }
  // The package list is there before the records point into it.
  EFI_HII_HANDLE List = Hii.Lists().at(0);
  // String numbers 2 and 3 are the ones the F4 and F6 records carry as StringId, so a renumbering
  // has to change both.
  EXPECT_EQ(Hii.Text(List, "en-US", 2), u"Start Intel\u00AE CIRA (F4)");
  EXPECT_EQ(Hii.Text(List, "en-US", 3), u"ME Setup (F6)");
}

TEST_F(TarvikStartUpTest, TheRecordsCarryTarviksStringsAndCallbacks) {
  ASSERT_EQ(StartTarvik(), EFI_SUCCESS);
  for (auto [Guid, StringId] : {std::pair{&gStartupMenuExtensionF4Guid, 2}, std::pair{&gStartupMenuExtensionF6Guid, 3}}) {
    StartupMenuExtension *R = Record(*Guid);
    ASSERT_NE(R, nullptr);
    const sim::PoolBlock *Block = fw.Pool().Find(R);
    ASSERT_NE(Block, nullptr) << "a pool record";
    EXPECT_EQ(Block->Size, 32u);
    EXPECT_EQ(Block->Type, EfiBootServicesData);
    EXPECT_EQ(R->StringId, StringId);
    ASSERT_NE(R->PackageListGuid, nullptr);
    EXPECT_EQ(std::memcmp(R->PackageListGuid, &gTarvikCallerGuid, sizeof(EFI_GUID)), 0);
    EXPECT_NE(R->ExtensionCallback, nullptr);
    EXPECT_EQ(R->ExitMenu, 1);
    const auto *Raw = reinterpret_cast<const uint8_t *>(R);
    // These are the gaps in the 32-byte record: 2 to 7 lie between the 16-bit StringId and the
    // first pointer, 25 to 31 follow the one-byte ExitMenu. Zeros here show that the whole block
    // was cleared, not just its fields set.
    for (size_t I : {2, 3, 4, 5, 6, 7, 25, 26, 27, 28, 29, 30, 31}) {
      EXPECT_EQ(Raw[I], 0) << "padding byte " << I;
    }
  }
  // Equal callbacks would make both menu entries do the same thing, which the checks inside the
  // loop could not notice.
  EXPECT_NE(Record(gStartupMenuExtensionF4Guid)->ExtensionCallback, Record(gStartupMenuExtensionF6Guid)->ExtensionCallback);
}

// What start-up does with each source missing or arriving late, as a table.
struct SourcesCase {
  std::string Name;
  std::function<void(StartUpRig &)> Arrange;
  // Counts attempts, not successes: a failing GetBootOptions still gives 1, while an absent
  // AmtState gives 0 even with AsfBootOptions present.
  size_t FetchesAtStart;      // GetBootOptions calls during start-up
  size_t Markers;             // BootRefreshMarkerProtocol installations by Tarvik
  EFI_STATUS HotkeyList;      // GetHotkeyList afterwards: MeReady or not
  // std::nullopt expects no write of the token at all, which is different from a write of false.
  std::optional<bool> KeyboardLock;
};

TEST_F(TarvikStartUpTest, OutcomesOverTheSourcesPresent) {
  using Q = sim::AmtQuery;
  const std::vector<SourcesCase> Cases = {
      {"every source, boot-mode flag clear", [](auto &) {}, 1, 0, EFI_SUCCESS, std::nullopt},
      {"no MeInfoHob", [](auto &T) { T.SetHobs(std::nullopt, PlatformHobData(kAllPlatformFlags)); }, 1, 0,
       EFI_NOT_FOUND, std::nullopt},
      {"MeInfoHob shorter than its availability word",
       [](auto &T) {
         auto Short = InfoHobData(kMeAvailable);
         // Cutting to 28 would not do: padded to 32, the data would again cover the word at bytes
         // 28 to 31.
         Short.resize(24);  // HOBs are padded to 8 bytes: 24 stays short of byte 28
         T.SetHobs(Short, PlatformHobData(kAllPlatformFlags));
       },
       1, 0, EFI_NOT_FOUND, std::nullopt},
      {"availability 3 in the HOB", [](auto &T) { T.SetHobs(InfoHobData(3), PlatformHobData(kAllPlatformFlags)); }, 1,
       0, EFI_NOT_FOUND, std::nullopt},
      {"AmtState absent", [](auto &T) { T.Amt.Withdraw(); }, 0, 0, EFI_SUCCESS, std::nullopt},
      {"AsfBootOptions absent", [](auto &T) { T.Asf.Withdraw(); }, 0, 0, EFI_SUCCESS, std::nullopt},
      {"GetBootOptions fails", [](auto &T) { T.Asf.Answers.Otherwise(EFI_NOT_READY); }, 1, 0, EFI_SUCCESS,
       std::nullopt},
      {"MeMessage absent", [](auto &T) { T.Me.Withdraw(); }, 1, 0, EFI_NOT_FOUND, std::nullopt},
      {"engine not in normal mode", [](auto &T) { T.Me.MeMode = 2; }, 1, 0, EFI_NOT_FOUND, std::nullopt},
      {"boot-mode flag, menu requested",
       [](auto &T) {
         T.SetBootModeFlag(true);
         T.Amt.Set(Q::MenuRequested, true);
       },
       1, 1, EFI_SUCCESS, std::nullopt},
      {"boot-mode flag, SOL requested and allowed",
       [](auto &T) {
         T.SetBootModeFlag(true);
         T.Amt.Set(Q::SolRequested, true);
         // SOL needs the setup mask as well as the request. The next case differs only in this
         // mask and expects no marker.
         T.SetMebxSetup(ME_BIOS_EXTENSION_SOL_ENABLE, 0);
       },
       1, 1, EFI_SUCCESS, std::nullopt},
      {"boot-mode flag, SOL requested but masked",
       [](auto &T) {
         T.SetBootModeFlag(true);
         T.Amt.Set(Q::SolRequested, true);
         // Writes the variable with a zero mask instead of leaving it out, so the case tests the
         // cleared bit and not a missing variable.
         T.SetMebxSetup(0, 0);
       },
       1, 0, EFI_SUCCESS, std::nullopt},
      {"boot-mode flag, hotkeys suppressed",
       [](auto &T) {
         T.SetBootModeFlag(true);
         // Suppressed hotkeys are enough for the marker, yet GetHotkeyList still succeeds: its
         // status here does not depend on the suppression.
         T.Amt.Set(Q::HotkeysSuppressed, true);
       },
       1, 1, EFI_SUCCESS, std::nullopt},
      {"boot-mode flag, nothing asked for", [](auto &T) { T.SetBootModeFlag(true); }, 1, 0, EFI_SUCCESS,
       std::nullopt},
      {"boot-mode flag, menu requested, AmtState absent",
       [](auto &T) {
         T.SetBootModeFlag(true);
         T.Amt.Set(Q::MenuRequested, true);
         // The request is set before the withdrawal, so the missing protocol alone explains why no
         // marker appears.
         T.Amt.Withdraw();
       },
       0, 0, EFI_SUCCESS, std::nullopt},
      {"menu requested, boot-mode flag clear", [](auto &T) { T.Amt.Set(Q::MenuRequested, true); }, 1, 0,
       EFI_SUCCESS, std::nullopt},
      {"marker already installed by another component",
       [](auto &T) {
         T.SetBootModeFlag(true);
         T.Amt.Set(Q::MenuRequested, true);
         // Runs after the watches exist, so this installation is the one counted. A second one by
         // Tarvik would make the count 2.
         T.Marker.emplace(T.Fw, gBootRefreshMarkerProtocolGuid);
       },
       1, 1 /* the other component's */, EFI_SUCCESS, std::nullopt},
      {"keyboard lock requested", [](auto &T) { T.Amt.Set(Q::KeyboardLockRequested, true); }, 1, 0, EFI_SUCCESS,
       true},
      {"keyboard lock requested, AmtState absent",
       [](auto &T) {
         T.Amt.Set(Q::KeyboardLockRequested, true);
         T.Amt.Withdraw();
       },
       0, 0, EFI_SUCCESS, std::nullopt},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    // A new machine for each case keeps protocols, variables and call counts from carrying over. R
    // lives inside the body, so it is destroyed before the leak check.
    OnFreshMachine([&](sim::Firmware &Fw) {
      StartUpRig R(Fw);
      // Has to come before StartTarvik, since the sources are consulted during start-up.
      C.Arrange(R);
      EXPECT_EQ(R.StartTarvik(), EFI_SUCCESS);
      // Read before HotkeyListStatus calls into the protocol, so the number covers start-up alone.
      EXPECT_EQ(R.Asf.Calls.size(), C.FetchesAtStart);
      size_t Markers = R.MarkerWatch.Installations.size();
      EXPECT_EQ(Markers, C.Markers);
      EXPECT_EQ(R.KeyboardLockWritten(), C.KeyboardLock);
      EXPECT_EQ(R.HotkeyListStatus(), C.HotkeyList);
      // Whatever is missing, the protocol and both entries are there.
      EXPECT_EQ(R.MeBootWatch.Installations.size(), 1u);
      EXPECT_NE(R.Record(gStartupMenuExtensionF4Guid), nullptr);
      EXPECT_NE(R.Record(gStartupMenuExtensionF6Guid), nullptr);
      EXPECT_EQ(R.TarvikPackageLists(), 1u);
    });
  }
}

}  // namespace
}  // namespace tarviktest
