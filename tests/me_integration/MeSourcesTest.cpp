// MeBootProtocol's state queries over the engine's sources: each query asks
// its own AMT slot after EnsureMeState, the ASF record is fetched once and
// only with the state protocol there, and sources that are missing, late or
// broken (NULL interfaces, NULL slots, a success without a record) answer
// "nothing" without a call through NULL.
#include <functional>
#include <string>

#include "Protocol/AmtStateProtocol.h"
#include "Protocol/MeMessageProtocol.h"
#include "TarvikMachine.h"
#include "UefiBootServicesTableLib.h"

namespace tarviktest {
namespace {

using Q = sim::AmtQuery;
using MeQuery = BOOLEAN(EFIAPI *MeBootProtocol::*)();

class MeSourcesTest : public TarvikTest {};

TEST_F(MeSourcesTest, EachQueryAnswersItsOwnAmtSlot) {
  // Pairs each AMT query with the MeBootProtocol slot that must ask it. The names agree except in
  // the last row, where SolEnabled is the slot that asks SolRequested.
  const std::pair<Q, MeQuery> Slots[] = {
      {Q::UsbrBootRequested, &MeBootProtocol::UsbrBootRequested},
      {Q::MenuRequested, &MeBootProtocol::MenuRequested},
      {Q::PauseRequested, &MeBootProtocol::PauseRequested},
      {Q::HotkeysSuppressed, &MeBootProtocol::HotkeysSuppressed},
      {Q::StateQuery9, &MeBootProtocol::StateQuery9},
      {Q::KeyboardLockRequested, &MeBootProtocol::KeyboardLockRequested},
      {Q::SolRequested, &MeBootProtocol::SolEnabled},
  };
  SetMebxSetup(ME_BIOS_EXTENSION_SOL_ENABLE, 0);
  ASSERT_EQ(StartTarvik(), EFI_SUCCESS);
  MeBootProtocol &P = MeBoot();
  // One query is TRUE at a time and all seven slots are asked, 49 answers in all. A slot wired to
  // another slot's query fails twice: when its own query is set and when the other one is.
  for (const auto &[Set, Unused] : Slots) {
    Amt.Set(Set, true);
    for (const auto &[Query, Slot] : Slots) {
      EXPECT_EQ((P.*Slot)(), Query == Set ? TRUE : FALSE) << int(Set) << " set, " << int(Query) << " asked";
    }
    // Cleared again so that the next round starts with a single query set.
    Amt.Set(Set, false);
  }
  // Every query preset the answer to FALSE and passed the interface.
  for (const auto &C : Amt.Calls) {
    EXPECT_EQ(C.ResultBefore, FALSE);
    EXPECT_EQ(C.This, Amt.Interface());
  }
  EXPECT_EQ(Asf.Calls.size(), 1u) << "fetched once, at start-up";
}

TEST_F(MeSourcesTest, AnAmtAnswerCountsWhateverTheStatus) {
  ASSERT_EQ(StartTarvik(), EFI_SUCCESS);
  // Two scripted answers, used up in order: an error that still delivers TRUE, then a plain
  // failure. The first call must return TRUE, so the status alone does not decide.
  Amt.Answers(Q::MenuRequested).Then(sim::AmtAnswer{EFI_DEVICE_ERROR, BOOLEAN(TRUE)}).Then(sim::AmtAnswer::Fail(EFI_NOT_READY));
  EXPECT_TRUE(MeBoot().MenuRequested());
  EXPECT_FALSE(MeBoot().MenuRequested());
}

TEST_F(MeSourcesTest, WithoutAmtStateEveryQueryIsFalseAndTheRecordIsNeverFetched) {
  Amt.Withdraw();
  // A request with a non-zero mask is ready, so the mask of 0 further down can only mean that the
  // record was not fetched.
  Asf.RequestBoot(ASF_SPECIAL_COMMAND_FORCE_PXE, 0, 0x1234);
  ASSERT_EQ(StartTarvik(), EFI_SUCCESS);
  MeBootProtocol &P = MeBoot();
  // A second Initialize is one more chance to fetch. It must succeed without the state protocol
  // and still leave the record alone.
  EXPECT_EQ(P.Initialize(Image(), fw.SystemTable()), EFI_SUCCESS);
  for (MeQuery Query : {&MeBootProtocol::UsbrBootRequested, &MeBootProtocol::MenuRequested,
                        &MeBootProtocol::PauseRequested, &MeBootProtocol::HotkeysSuppressed,
                        &MeBootProtocol::StateQuery9, &MeBootProtocol::KeyboardLockRequested,
                        &MeBootProtocol::SolEnabled, &MeBootProtocol::BootOptionsPresent}) {
    EXPECT_FALSE((P.*Query)());
  }
  // Preset to all ones, so that 0 shows GetData wrote the answer and did not just leave the
  // variable alone.
  UINT16 Mask = 0xFFFF;
  EXPECT_TRUE(P.GetData(ME_BOOT_DATA_ASF_BOOT_OPTIONS_MASK, &Mask));
  EXPECT_EQ(Mask, 0) << "no record, no options";
  EXPECT_TRUE(Asf.Calls.empty());
}

TEST_F(MeSourcesTest, AsfBootOptionsInstalledAfterStartUpAreFetchedAtTheNextCall) {
  // Withdrawn before start-up, so the fetch made there finds no protocol and the record is still
  // owed when Publish brings it back.
  Asf.Withdraw();
  Asf.RequestBoot(ASF_SPECIAL_COMMAND_FORCE_HARD_DRIVE, 0, 0x1234);
  ASSERT_EQ(StartTarvik(), EFI_SUCCESS);
  MeBootProtocol &P = MeBoot();
  EXPECT_FALSE(P.BootOptionsPresent());
  Asf.Publish();
  EXPECT_FALSE(P.BootOptionsPresent()) << "it reads what was fetched and fetches nothing itself";
  EXPECT_TRUE(Asf.Calls.empty());

  UINT16 Mask = 0;
  // GetData fetches before it answers, unlike BootOptionsPresent, so this call is the one that
  // brings the record in.
  EXPECT_TRUE(P.GetData(ME_BOOT_DATA_ASF_BOOT_OPTIONS_MASK, &Mask));
  EXPECT_EQ(Mask, 0x1234);
  ASSERT_EQ(Asf.Calls.size(), 1u);
  EXPECT_EQ(Asf.Calls[0].This, Asf.Interface());
  EXPECT_TRUE(P.BootOptionsPresent());
  // Both calls would fetch if the record were still missing. With it held, the count has to stay
  // at 1.
  P.Initialize(Image(), fw.SystemTable());
  P.MenuRequested();
  EXPECT_EQ(Asf.Calls.size(), 1u) << "fetched at most once per boot";
}

TEST_F(MeSourcesTest, AFailedFetchIsTriedAgainAtEachCall) {
  // Start-up uses up the first failure and the first Initialize below the second. The next
  // Initialize gets the record and the last one no longer asks, which makes 3 calls.
  // BootOptionsPresent in between adds none.
  Asf.Answers.Then(EFI_NOT_READY).Then(EFI_NOT_READY);
  Asf.RequestBoot(ASF_SPECIAL_COMMAND_FORCE_PXE);
  ASSERT_EQ(StartTarvik(), EFI_SUCCESS);
  EXPECT_FALSE(MeBoot().BootOptionsPresent());
  MeBoot().Initialize(nullptr, nullptr);
  EXPECT_FALSE(MeBoot().BootOptionsPresent());
  MeBoot().Initialize(nullptr, nullptr);
  EXPECT_TRUE(MeBoot().BootOptionsPresent());
  MeBoot().Initialize(nullptr, nullptr);
  EXPECT_EQ(Asf.Calls.size(), 3u);
}

// ---- Broken sources ----------------------------------------------------------

unsigned gGetBootOptionsCalls = 0;
// Acts as a source that reports success but delivers no record, and counts how often it is asked.
EFI_STATUS EFIAPI SucceedWithoutRecord(AsfBootOptionsProtocol *, AsfBootOptions **Record) {
  gGetBootOptionsCalls++;
  return EFI_SUCCESS;  // *Record left as the caller preset it
}

// One row breaks one source before start-up and gives what the protocol must still answer.
struct BrokenSourceCase {
  std::string Name;
  std::function<void(TarvikMachine &)> Arrange;
  size_t AsfFetches;          // by the stand-in, over start-up and the calls below
  BOOLEAN MenuRequested;      // Amt's MenuRequested is set TRUE in every case
  EFI_STATUS HotkeyList;
};

// Tables installed as other components' interfaces, with every slot NULL.
AmtStateProtocol gEmptyAmtState{};
AsfBootOptionsProtocol gEmptyAsf{};
// Its one slot is filled in by the tests before use, so neither depends on the other having run
// first.
AsfBootOptionsProtocol gAsfWithoutRecord{};
MeMessageProtocol gEmptyMeMessage{};

// Publishes an interface, which may be NULL, on a new handle: Handle starts out null, so the
// firmware creates one. A failed ASSERT here leaves only this function, not the test that called
// it.
void Install(EFI_GUID *Guid, void *Interface) {
  EFI_HANDLE Handle = nullptr;
  ASSERT_EQ(gBS->InstallMultipleProtocolInterfaces(&Handle, Guid, Interface, nullptr), EFI_SUCCESS);
}

TEST_F(MeSourcesTest, BrokenSourcesAnswerNothingWithoutACallThroughNull) {
  gAsfWithoutRecord.GetBootOptions = SucceedWithoutRecord;
  const std::vector<BrokenSourceCase> Cases = {
      {"AmtState with a NULL interface",
       [](auto &T) {
         T.Amt.Withdraw();
         Install(&gAmtStateProtocolGuid, nullptr);
       },
       0, FALSE, EFI_SUCCESS},
      {"AmtState with every slot NULL",
       [](auto &T) {
         T.Amt.Withdraw();
         // One fetch is expected here and none with the NULL interface: a state protocol that is
         // there allows the fetch even if it can answer no query.
         Install(&gAmtStateProtocolGuid, &gEmptyAmtState);
       },
       1, FALSE, EFI_SUCCESS},
      {"AsfBootOptions with a NULL interface",
       [](auto &T) {
         T.Asf.Withdraw();
         Install(&gAsfBootOptionsProtocolGuid, nullptr);
       },
       0, TRUE, EFI_SUCCESS},
      {"AsfBootOptions with a NULL GetBootOptions",
       [](auto &T) {
         T.Asf.Withdraw();
         Install(&gAsfBootOptionsProtocolGuid, &gEmptyAsf);
       },
       0, TRUE, EFI_SUCCESS},
      {"MeMessage with a NULL interface",
       [](auto &T) {
         // The AMT and ASF sources still work in the two MeMessage rows, so only the hotkey list
         // is lost.
         T.Me.Withdraw();
         Install(&gMeMessageProtocolGuid, nullptr);
       },
       1, TRUE, EFI_NOT_FOUND},
      {"MeMessage with every slot NULL",
       [](auto &T) {
         T.Me.Withdraw();
         Install(&gMeMessageProtocolGuid, &gEmptyMeMessage);
       },
       1, TRUE, EFI_NOT_FOUND},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    // Each row gets its own machine, because a record fetched in one row would hide a missing
    // fetch in the next.
    OnFreshMachine([&](sim::Firmware &Fw) {
      TarvikMachine T(Fw);
      // Both sources have something to report, so a FALSE or a missing record comes from what
      // Arrange broke.
      T.Amt.Set(Q::MenuRequested, true);
      T.Asf.RequestBoot(ASF_SPECIAL_COMMAND_FORCE_PXE);
      C.Arrange(T);
      EXPECT_EQ(T.StartTarvik(), EFI_SUCCESS);
      MeBootProtocol &P = T.MeBoot();
      EXPECT_EQ(P.MenuRequested(), C.MenuRequested);
      EXPECT_EQ(P.BootOptionsPresent(), C.AsfFetches != 0 ? TRUE : FALSE);
      UINTN Count = 9;
      EFI_KEY_DATA *Keys = nullptr;
      EXPECT_EQ(P.GetHotkeyList(&Count, &Keys), C.HotkeyList);
      // A list that was handed out is pool memory owned by the caller.
      if (Keys != nullptr) {
        gBS->FreePool(Keys);
      }
      // Control returns TRUE for a type it knows even when no message can go out.
      EXPECT_TRUE(P.Control(ME_BOOT_CONTROL_START_BIOS_WATCHDOG));
      EXPECT_TRUE(T.Me.Sent.empty());
      EXPECT_EQ(T.Asf.Calls.size(), C.AsfFetches);
    });
  }
}

TEST_F(MeSourcesTest, ASuccessWithoutARecordIsNoRecordAndIsAskedAgain) {
  // The counter is a global, so it is reset before start-up makes its first call.
  gGetBootOptionsCalls = 0;
  gAsfWithoutRecord.GetBootOptions = SucceedWithoutRecord;
  Asf.Withdraw();
  Install(&gAsfBootOptionsProtocolGuid, &gAsfWithoutRecord);
  ASSERT_EQ(StartTarvik(), EFI_SUCCESS);
  EXPECT_EQ(gGetBootOptionsCalls, 1u);
  EXPECT_FALSE(MeBoot().BootOptionsPresent());
  UINT16 Mask = 0xFFFF;
  EXPECT_TRUE(MeBoot().GetData(ME_BOOT_DATA_ASF_BOOT_OPTIONS_MASK, &Mask));
  EXPECT_EQ(Mask, 0);
  // Start-up asked once and GetData once more, since an empty success is not kept as a result.
  // BootOptionsPresent did not ask.
  EXPECT_EQ(gGetBootOptionsCalls, 2u);
}

}  // namespace
}  // namespace tarviktest
