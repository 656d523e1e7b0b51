// The CIRA/MEBx prompt, hotkeys and Startup Menu callbacks, through the
// MeBootProtocol and the extension records of Tarvik's started image: the
// gate in its order, the prompt choice, the once-per-boot hotkey sequences
// with the MEBx grant, the hotkey list, and the flags the callbacks record.
#include <functional>
#include <string>

#include "Protocol/MebxReadyProtocol.h"
#include "Protocol/SimpleTextIn.h"
#include "TarvikMachine.h"
#include "UefiBootServicesTableLib.h"

namespace tarviktest {
namespace {

using Q = sim::AmtQuery;

const std::u16string kFullPrompt =
    u"\n\nPress [F4] to initiate CIRA.\n\rPress [F6] to enter the MEBx Setup Menu.";
const std::u16string kMebxOnlyPrompt = u"\n\nPress [F6] to enter the MEBx Setup Menu.";

constexpr UINT32 kCira = ME_POLICY_FLAG_CIRA_REQUEST;
// The two flags exclude each other in these tests: F4 puts the CIRA bit in place of the grant,
// while F6 clears both and the grant comes back only when the access check allows it.
constexpr UINT32 kGranted = ME_POLICY_FLAG_MEBX_GRANTED;

// Tarvik's machine with MebxReadyProtocol to publish when a case wants it.
struct HotkeyRig : TarvikMachine {
  explicit HotkeyRig(sim::Firmware &F) : TarvikMachine(F) {}

  // The defaults make a plain key: no character, and a shift state that is valid with no shift key
  // held.
  EFI_STATUS Press(UINT16 ScanCode, CHAR16 Char = 0, UINT32 Shift = EFI_SHIFT_STATE_VALID) {
    EFI_KEY_DATA Key{};
    Key.Key.ScanCode = ScanCode;
    Key.Key.UnicodeChar = Char;
    Key.KeyState.KeyShiftState = Shift;
    return MeBoot().HandleHotkey(&Key);
  }
  // The prompt, or nothing when GetPromptString refuses.
  std::optional<std::u16string> Prompt() {
    // GetPromptString enumerates: index 0 asks for the first text, and success must move the index
    // to 1. A refusal must leave the text pointer null.
    UINTN Index = 0;
    CHAR16 *Text = nullptr;
    if (MeBoot().GetPromptString(&Index, &Text) != EFI_SUCCESS) {
      EXPECT_EQ(Text, nullptr);
      return std::nullopt;
    }
    EXPECT_EQ(Index, 1u);
    return std::u16string(Text);
  }
  // The scan codes listed, or nothing when GetHotkeyList refuses.
  std::optional<std::vector<UINT16>> Listed() {
    // Count and Keys start with values that could pass for a result, so the checks below show that
    // a refusal overwrites them with 0 and null instead of leaving them alone.
    UINTN Count = 7;
    EFI_KEY_DATA *Keys = reinterpret_cast<EFI_KEY_DATA *>(this);
    EFI_STATUS Status = MeBoot().GetHotkeyList(&Count, &Keys);
    if (Status != EFI_SUCCESS) {
      EXPECT_EQ(Count, 0u);
      EXPECT_EQ(Keys, nullptr);
      return std::nullopt;
    }
    auto Codes = ScanCodes(Keys, Count);
    gBS->FreePool(Keys);
    return Codes;
  }
  void Choose(const EFI_GUID &Entry) {
    // ASSERT_NE needs a function returning void and leaves only Choose; the test that called it
    // goes on after a missing record.
    StartupMenuExtension *R = Record(Entry);
    ASSERT_NE(R, nullptr);
    R->ExtensionCallback();
  }

  sim::MarkerStandIn MebxReady{Fw, gMebxReadyProtocolGuid, sim::Placement::Deferred};
};

// SimTest has to be the first base: bases are constructed in the order listed, and HotkeyRig's
// constructor takes the fw that SimTest holds.
class MeHotkeysTest : public sim::SimTest, public HotkeyRig {
 protected:
  MeHotkeysTest() : HotkeyRig(fw) {}
};

// Tables of cases, each on a machine of its own.
class MeHotkeysTableTest : public sim::SimTest {};

// ---- The gate -----------------------------------------------------------------

struct GateCase {
  std::string Name;
  std::function<void(HotkeyRig &)> Arrange;
  bool Passes;
  std::optional<std::vector<UINT16>> Listed;  // GetHotkeyList applies readiness only
  bool AsksSuppressed;                         // the gate got as far as HotkeysSuppressed
};

// The rows fix the order by what is still asked. SOL comes first, so a blocking SOL request does
// not get as far as HotkeysSuppressed, while a missing platform HOB or an engine that is not ready
// is noticed only after that question. GetHotkeyList goes by readiness alone, so it refuses just
// in the rows without MeInfoHob, with another engine mode, or with GetMeMode failing.
TEST_F(MeHotkeysTableTest, PassesOnlyWhenEveryConditionHoldsInOrder) {
  const std::vector<UINT16> Both = {SCAN_F4, SCAN_F6};
  // The two SOL rows differ only in the first value of the MEBx setup: the request blocks the
  // hotkeys when the enable flag is set and is ignored when that value is 0.
  const std::vector<GateCase> Cases = {
      {"every condition holds", [](auto &) {}, true, Both, true},
      {"SOL requested and allowed",
       [](auto &T) {
         T.Amt.Set(Q::SolRequested, true);
         T.SetMebxSetup(ME_BIOS_EXTENSION_SOL_ENABLE, 1);
       },
       false, Both, false},
      {"SOL requested, masked by the MEBx setup",
       [](auto &T) {
         T.Amt.Set(Q::SolRequested, true);
         T.SetMebxSetup(0, 1);
       },
       true, Both, true},
      {"hotkeys suppressed", [](auto &T) { T.Amt.Set(Q::HotkeysSuppressed, true); }, false, Both, true},
      {"platform HOB without the hotkey bit",
       [](auto &T) {
         T.SetHobs(InfoHobData(kMeAvailable), PlatformHobData(kAllPlatformFlags & ~ME_PLATFORM_FLAG_HOTKEYS_ALLOWED));
       },
       false, Both, true},
      {"no platform HOB", [](auto &T) { T.SetHobs(InfoHobData(kMeAvailable), std::nullopt); }, false, Both, true},
      {"platform HOB shorter than its timeouts",
       [](auto &T) {
         auto Short = PlatformHobData(kAllPlatformFlags);
         // 32 bytes cut off the timeouts, and the row expects the same as with no platform HOB at
         // all. The reader of this HOB accepts 36 bytes and refuses 35.
         Short.resize(32);
         T.SetHobs(InfoHobData(kMeAvailable), Short);
       },
       false, Both, true},
      {"no MeInfoHob", [](auto &T) { T.SetHobs(std::nullopt, PlatformHobData(kAllPlatformFlags)); }, false,
       std::nullopt, true},
      {"engine not in normal mode", [](auto &T) { T.Me.MeMode = 1; }, false, std::nullopt, true},
      {"GetMeMode fails", [](auto &T) { T.Me.GetMeMode.Otherwise(EFI_DEVICE_ERROR); }, false, std::nullopt, true},
      {"no AmtState: no SOL, nothing suppressed", [](auto &T) { T.Amt.Withdraw(); }, true, Both, false},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    OnFreshMachine([&](sim::Firmware &Fw) {
      HotkeyRig T(Fw);
      // Starting from kGranted makes both outcomes visible: a refused F4 leaves it as it is, a
      // taken one replaces it with kCira.
      T.Policy.SetFlags(kGranted);
      C.Arrange(T);
      ASSERT_EQ(T.StartTarvik(), EFI_SUCCESS);
      // The count is taken after the start, so that only a question asked by this Prompt call
      // makes it rise.
      size_t SuppressedAsked = T.Amt.Count(Q::HotkeysSuppressed);
      EXPECT_EQ(T.Prompt().has_value(), C.Passes);
      EXPECT_EQ(T.Amt.Count(Q::HotkeysSuppressed) > SuppressedAsked, C.AsksSuppressed);
      EXPECT_EQ(T.Listed(), C.Listed);
      // The key comes after the prompt and the list because a taken hotkey ends the handling for
      // this boot.
      EXPECT_EQ(T.Press(SCAN_F4), C.Passes ? EFI_SUCCESS : EFI_NOT_FOUND);
      // A refused key records nothing.
      EXPECT_EQ(T.Policy.Flags(), C.Passes ? kCira : kGranted);
    });
  }
}

TEST_F(MeHotkeysTest, TheGateAsksNoFurtherOnceOneConditionFails) {
  Amt.Set(Q::SolRequested, true);
  SetMebxSetup(ME_BIOS_EXTENSION_SOL_ENABLE, 1);
  ASSERT_EQ(StartTarvik(), EFI_SUCCESS);
  // The engine may be queried during the start, so the test compares with the count at this point.
  // SOL blocks both calls below, and neither may add a query.
  size_t Queries = Me.Queries.size();
  EXPECT_EQ(Prompt(), std::nullopt);
  EXPECT_EQ(Press(SCAN_F6), EFI_NOT_FOUND);
  EXPECT_EQ(Me.Queries.size(), Queries) << "the engine's mode is asked last";
}

// ---- The prompt -----------------------------------------------------------------

struct PromptCase {
  std::string Name;
  std::function<void(HotkeyRig &)> Arrange;
  const std::u16string *Prompt;
};

TEST_F(MeHotkeysTableTest, OffersF4OnlyWhenPolicyAndMebxSetupAllowIt) {
  // F4 is offered only for prompt byte 1 together with a policy block whose bit 12 is clear; the
  // rows with the shorter prompt each break one of these conditions. The byte is at offset 13 of
  // the setup variable, so 14 bytes are just enough to hold it.
  const std::vector<PromptCase> Cases = {
      {"CIRA prompt byte 1, bit 12 clear", [](auto &T) { T.SetMebxSetup(0, 1); }, &kFullPrompt},
      {"CIRA prompt byte 2", [](auto &T) { T.SetMebxSetup(0, 2); }, &kMebxOnlyPrompt},
      {"CIRA prompt hidden by the policy (bit 12)",
       [](auto &T) {
         T.SetMebxSetup(0, 1);
         T.Policy.SetFlags(ME_POLICY_FLAG_CIRA_PROMPT_HIDDEN);
       },
       &kMebxOnlyPrompt},
      {"no MEBx setup variable", [](auto &) {}, &kMebxOnlyPrompt},
      {"MEBx setup larger than its 26 bytes: not loaded",
       [](auto &T) {
         // The prompt byte is 1 here, so nothing but the length of 27 can make F4 disappear from
         // the prompt.
         std::vector<uint8_t> Large(27, 0);
         Large[13] = 1;
         T.SetVariable(ME_BIOS_EXTENSION_SETUP_VARIABLE_NAME, gMeBiosExtensionSetupGuid, Large);
       },
       &kMebxOnlyPrompt},
      {"MEBx setup of 14 bytes: the missing bytes read as zero",
       [](auto &T) {
         std::vector<uint8_t> Short(14, 0);
         Short[13] = 1;
         T.SetVariable(ME_BIOS_EXTENSION_SETUP_VARIABLE_NAME, gMeBiosExtensionSetupGuid, Short);
       },
       &kFullPrompt},
      {"MEBx setup of 13 bytes: no CIRA prompt byte",
       [](auto &T) {
         // All 13 bytes are 1 and still F4 is not offered: the byte at offset 13 lies just beyond
         // the end, and none of the others may be taken for it.
         T.SetVariable(ME_BIOS_EXTENSION_SETUP_VARIABLE_NAME, gMeBiosExtensionSetupGuid, std::vector<uint8_t>(13, 1));
       },
       &kMebxOnlyPrompt},
      {"policy table without an AMT block",
       [](auto &T) {
         T.SetMebxSetup(0, 1);
         T.Policy.SetTable(sim::MePolicyStandIn::Table({}));
       },
       &kMebxOnlyPrompt},
      {"no policy protocol",
       [](auto &T) {
         T.SetMebxSetup(0, 1);
         T.Policy.Withdraw();
       },
       &kMebxOnlyPrompt},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    OnFreshMachine([&](sim::Firmware &Fw) {
      HotkeyRig T(Fw);
      C.Arrange(T);
      ASSERT_EQ(T.StartTarvik(), EFI_SUCCESS);
      EXPECT_EQ(T.Prompt(), *C.Prompt);
      // Whatever the prompt says, F4 is listed and taken.
      EXPECT_EQ(T.Listed(), (std::vector<UINT16>{SCAN_F4, SCAN_F6}));
      EXPECT_EQ(T.Press(SCAN_F4), EFI_SUCCESS);
    });
  }
}

TEST_F(MeHotkeysTest, ThePromptIsAnEnumeratorOfOneStaticText) {
  SetMebxSetup(0, 1);
  ASSERT_EQ(StartTarvik(), EFI_SUCCESS);
  MeBootProtocol &P = MeBoot();
  UINTN Index = 0;
  CHAR16 *First = nullptr;
  ASSERT_EQ(P.GetPromptString(&Index, &First), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(First), kFullPrompt);
  EXPECT_EQ(First[kFullPrompt.find(u"CIRA.") + 5], 0x000A) << "line feed, then carriage return";
  EXPECT_EQ(First[kFullPrompt.find(u"CIRA.") + 6], 0x000D);
  EXPECT_EQ(fw.Pool().Find(First), nullptr) << "static, not pool";

  // The pointer starts out non-null to show that the end of the enumeration clears it, while the
  // index stays at 1.
  CHAR16 *Next = reinterpret_cast<CHAR16 *>(this);
  EXPECT_EQ(P.GetPromptString(&Index, &Next), EFI_NOT_FOUND);
  EXPECT_EQ(Index, 1u);
  EXPECT_EQ(Next, nullptr);

  // Going back to index 0 restarts the enumeration and gives the same address, so a caller must
  // not free the text.
  Index = 0;
  CHAR16 *Again = nullptr;
  ASSERT_EQ(P.GetPromptString(&Index, &Again), EFI_SUCCESS);
  EXPECT_EQ(Again, First);

  EXPECT_EQ(P.GetPromptString(nullptr, &Again), EFI_INVALID_PARAMETER);
  EXPECT_EQ(P.GetPromptString(&Index, nullptr), EFI_INVALID_PARAMETER);
}

// ---- Hotkey sequences -------------------------------------------------------------

// One step of a sequence: a key with the status HandleHotkey must give, or
// the installation of MebxReadyProtocol (Key 0).
struct Step {
  UINT16 Key;
  EFI_STATUS Expected = EFI_SUCCESS;
};
constexpr Step kMebxReadyInstalled = {0};

struct SequenceCase {
  std::string Name;
  std::function<void(HotkeyRig &)> Arrange;
  std::vector<Step> Steps;
  UINT32 Flags;  // MePolicyFlags at the end, from kGranted | 0x10000 at the start
  // This list may be shorter than Steps or empty; the steps it does not reach are covered only by
  // the check of the final flags.
  std::vector<UINT32> FlagsAfterEachStep = {};
};

TEST_F(MeHotkeysTableTest, OneHotkeyPerBootAndTheMebxGrant) {
  constexpr UINT32 kOther = 0x10000;  // a bit of the policy's owner, never touched
  // The flags start as kGranted | kOther. When F6 comes before MebxReady, the key clears the old
  // grant at once and leaves kOther; the protocol's arrival then gives kOther | kGranted. Where
  // the access check refuses or is missing, the old grant stays cleared, so a stale permission
  // does not survive a new request.
  const std::vector<SequenceCase> Cases = {
      {"F4 then F6", [](auto &) {}, {{SCAN_F4}, {SCAN_F6, EFI_NOT_FOUND}}, kOther | kCira},
      {"F6 with MebxReady there, access granted",
       [](auto &T) { T.MebxReady.Publish(); },
       {{SCAN_F6}, {SCAN_F4, EFI_NOT_FOUND}},
       kOther | kGranted},
      {"F6 before MebxReady: cleared at once, granted when it comes",
       [](auto &) {},
       {{SCAN_F6}, kMebxReadyInstalled},
       kOther | kGranted,
       {kOther, kOther | kGranted}},
      {"F6 before MebxReady, access refused",
       [](auto &T) { T.Access.CheckBootAccess.Otherwise(EFI_ACCESS_DENIED); },
       {{SCAN_F6}, kMebxReadyInstalled},
       kOther},
      {"F6 with MebxReady there, no boot access check",
       [](auto &T) {
         T.MebxReady.Publish();
         T.Access.RemoveBootAccessCheck();
       },
       {{SCAN_F6}},
       kOther},
      {"F6 with MebxReady there, no access check protocol",
       [](auto &T) {
         T.MebxReady.Publish();
         T.Access.Withdraw();
       },
       {{SCAN_F6}},
       kOther},
      {"other keys are not taken and end nothing",
       [](auto &) {},
       {{SCAN_F5, EFI_NOT_FOUND}, {SCAN_ESC, EFI_NOT_FOUND}, {SCAN_NULL, EFI_NOT_FOUND}, {SCAN_F4}},
       kOther | kCira},
      {"F4 twice", [](auto &) {}, {{SCAN_F4}, {SCAN_F4, EFI_NOT_FOUND}}, kOther | kCira},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    OnFreshMachine([&](sim::Firmware &Fw) {
      HotkeyRig T(Fw);
      T.Policy.SetFlags(kGranted | kOther);
      C.Arrange(T);
      ASSERT_EQ(T.StartTarvik(), EFI_SUCCESS);
      for (size_t I = 0; I < C.Steps.size(); I++) {
        if (C.Steps[I].Key == 0) {
          T.MebxReady.Publish();
        } else {
          EXPECT_EQ(T.Press(C.Steps[I].Key), C.Steps[I].Expected) << "step " << I;
        }
        if (I < C.FlagsAfterEachStep.size()) {
          EXPECT_EQ(T.Policy.Flags(), C.FlagsAfterEachStep[I]) << "after step " << I;
        }
      }
      EXPECT_EQ(T.Policy.Flags(), C.Flags);
    });
  }
}

TEST_F(MeHotkeysTest, OnlyTheScanCodeCounts) {
  ASSERT_EQ(StartTarvik(), EFI_SUCCESS);
  EXPECT_EQ(Press(SCAN_F4, u'x', EFI_SHIFT_STATE_VALID | EFI_LEFT_SHIFT_PRESSED), EFI_SUCCESS);
  EXPECT_EQ(Policy.Flags(), kCira);
  EXPECT_EQ(MeBoot().HandleHotkey(nullptr), EFI_NOT_FOUND) << "handling has ended";
}

TEST_F(MeHotkeysTest, AGrantWaitsForEachLaterMebxReadyInstallation) {
  ASSERT_EQ(StartTarvik(), EFI_SUCCESS);
  ASSERT_EQ(Press(SCAN_F6), EFI_SUCCESS);
  EXPECT_EQ(Access.Count(true), 0u);
  MebxReady.Publish();
  EXPECT_EQ(Access.Count(true), 1u);
  Policy.SetFlags(0);  // the owner took the grant
  // No key is pressed again: the one F6 keeps the wait for MebxReady alive, and this second
  // installation asks the access check anew and sets the grant again.
  MebxReady.Publish();
  EXPECT_EQ(Access.Count(true), 2u);
  EXPECT_EQ(Policy.Flags(), kGranted);
}

// The grant drops to TPL_APPLICATION before it asks the access check, so a
// notification pending behind Tarvik's runs first.
struct PendingBehind {
  static VOID EFIAPI Notified(EFI_EVENT, VOID *Context) {
    // The stamp is a running number that can be compared with the one of the access check; 0
    // stands for a notification that has not run.
    static_cast<PendingBehind *>(Context)->Seq = sim::Firmware::Current().Record().Stamp().Seq;
  }
  uint64_t Seq = 0;
};

TEST_F(MeHotkeysTest, TheGrantLetsPendingNotificationsRunBeforeTheAccessCheck) {
  ASSERT_EQ(StartTarvik(), EFI_SUCCESS);
  ASSERT_EQ(Press(SCAN_F6), EFI_SUCCESS);  // Tarvik waits for MebxReady from here
  // This setup has to follow the F6 press. Notifications of the same TPL run in the order they
  // were queued, and Tarvik starts waiting for the protocol during the press. Registered earlier,
  // this one could run ahead of Tarvik's, and the test would prove nothing.
  PendingBehind Other;
  EFI_EVENT Event = nullptr;
  VOID *Registration = nullptr;
  ASSERT_EQ(gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, PendingBehind::Notified, &Other, &Event), EFI_SUCCESS);
  ASSERT_EQ(gBS->RegisterProtocolNotify(&gMebxReadyProtocolGuid, Event, &Registration), EFI_SUCCESS);
  MebxReady.Publish();
  gBS->CloseEvent(Event);
  // The count must hold before Calls[0] is read. A Seq of 0 would also pass the less-than
  // comparison below, so it is ruled out first.
  ASSERT_EQ(Access.Calls.size(), 1u);
  ASSERT_NE(Other.Seq, 0u);
  EXPECT_LT(Other.Seq, Access.Calls[0].Seq);
  EXPECT_EQ(Policy.Flags(), kGranted);
}

// A second key's notification, pending while F6 is handled inside a
// keyboard driver's notification, runs when the grant drops the TPL: by
// then hotkey handling has ended, so it is refused and the CIRA bit stays
// clear.
struct PendingKey {
  static VOID EFIAPI Notified(EFI_EVENT, VOID *Context) {
    auto *Self = static_cast<PendingKey *>(Context);
    EFI_KEY_DATA Key{};
    Key.Key.ScanCode = Self->ScanCode;
    Self->Status = Self->MeBoot->HandleHotkey(&Key);
  }
  MeBootProtocol *MeBoot;
  UINT16 ScanCode;
  // No value means that the notification has not run, which is different from a key that was
  // refused.
  std::optional<EFI_STATUS> Status;
};

TEST_F(MeHotkeysTableTest, AKeyPendingBehindTheF6GrantIsNotTaken) {
  for (UINT16 Second : {SCAN_F4, SCAN_F6}) {
    SCOPED_TRACE(Second);
    OnFreshMachine([&](sim::Firmware &Fw) {
      HotkeyRig T(Fw);
      // With MebxReady already there, F6 asks for the grant inside Press and not at some later
      // installation.
      T.MebxReady.Publish();
      T.Policy.SetFlags(kGranted);
      ASSERT_EQ(T.StartTarvik(), EFI_SUCCESS);
      PendingKey Other{&T.MeBoot(), Second, std::nullopt};
      EFI_EVENT Event = nullptr;
      ASSERT_EQ(gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, PendingKey::Notified, &Other, &Event), EFI_SUCCESS);
      EFI_TPL Old = gBS->RaiseTPL(TPL_CALLBACK);  // inside the driver's key notification
      // The signalled event only gets queued here, since a TPL_CALLBACK notification runs only
      // while the current level is lower. It waits until something inside Press lowers the TPL.
      gBS->SignalEvent(Event);
      EXPECT_EQ(T.Press(SCAN_F6), EFI_SUCCESS);
      // This has to be checked before RestoreTPL, which would run a notification that is still
      // pending and so hide that the grant had not let it run.
      EXPECT_TRUE(Other.Status.has_value()) << "the pending key ran inside the grant";
      gBS->RestoreTPL(Old);
      gBS->CloseEvent(Event);
      EXPECT_EQ(Other.Status, EFI_NOT_FOUND);
      // A taken F4 would have left kCira here, and a taken F6 would have asked for a second access
      // check.
      EXPECT_EQ(T.Policy.Flags(), kGranted);
      EXPECT_EQ(T.Access.Count(true), 1u);
    });
  }
}

// ---- The hotkey list ---------------------------------------------------------------

TEST_F(MeHotkeysTest, TheListIsTheCallersPoolWithF4ThenF6) {
  ASSERT_EQ(StartTarvik(), EFI_SUCCESS);
  UINTN Count = 0;
  EFI_KEY_DATA *Keys = nullptr;
  ASSERT_EQ(MeBoot().GetHotkeyList(&Count, &Keys), EFI_SUCCESS);
  ASSERT_EQ(Count, 2u);
  const sim::PoolBlock *Block = fw.Pool().Find(Keys);
  ASSERT_NE(Block, nullptr);
  EXPECT_EQ(Block->Size, 2 * sizeof(EFI_KEY_DATA));
  const UINT16 Expected[] = {SCAN_F4, SCAN_F6};
  for (UINTN I = 0; I < Count; I++) {
    EXPECT_EQ(Keys[I].Key.ScanCode, Expected[I]);
    EXPECT_EQ(Keys[I].Key.UnicodeChar, 0);
    EXPECT_EQ(Keys[I].KeyState.KeyShiftState, 0x80000000u);
    EXPECT_EQ(Keys[I].KeyState.KeyToggleState, 0);
  }
  gBS->FreePool(Keys);
  EXPECT_EQ(MeBoot().GetHotkeyList(nullptr, &Keys), EFI_INVALID_PARAMETER);
}

// A component whose notification runs while Tarvik installs MeBootProtocol
// (start-up step 4) sees CiraOffered still FALSE.
struct DuringStartUp {
  static VOID EFIAPI OnMeBootInstalled(EFI_EVENT, VOID *Context) {
    auto *Self = static_cast<DuringStartUp *>(Context);
    VOID *Interface = nullptr;
    // Leaving early keeps both fields without a value, so the comparisons in the test fail instead
    // of passing unnoticed.
    if (EFI_ERROR(gBS->LocateProtocol(&gMeBootProtocolGuid, nullptr, &Interface))) {
      return;
    }
    auto *P = static_cast<MeBootProtocol *>(Interface);
    UINTN Count = 0;
    EFI_KEY_DATA *Keys = nullptr;
    if (P->GetHotkeyList(&Count, &Keys) == EFI_SUCCESS) {
      Self->Listed = ScanCodes(Keys, Count);
      gBS->FreePool(Keys);
    }
    EFI_KEY_DATA F4{};
    F4.Key.ScanCode = SCAN_F4;
    Self->F4 = P->HandleHotkey(&F4);
  }
  std::optional<std::vector<UINT16>> Listed;
  std::optional<EFI_STATUS> F4;
};

TEST_F(MeHotkeysTest, DuringStartUpF4IsNeitherListedNorTaken) {
  DuringStartUp Seen;
  EFI_EVENT Event = nullptr;
  VOID *Registration = nullptr;
  ASSERT_EQ(gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, DuringStartUp::OnMeBootInstalled, &Seen, &Event),
            EFI_SUCCESS);
  // The registration has to come before StartTarvik, because only an installation that follows it
  // signals the event.
  ASSERT_EQ(gBS->RegisterProtocolNotify(&gMeBootProtocolGuid, Event, &Registration), EFI_SUCCESS);
  ASSERT_EQ(StartTarvik(), EFI_SUCCESS);
  gBS->CloseEvent(Event);

  EXPECT_EQ(Seen.Listed, std::vector<UINT16>{SCAN_F6});
  EXPECT_EQ(Seen.F4, EFI_NOT_FOUND);
  // Refused as not offered, not taken: hotkey handling goes on.
  EXPECT_EQ(Listed(), (std::vector<UINT16>{SCAN_F4, SCAN_F6}));
  EXPECT_EQ(Press(SCAN_F4), EFI_SUCCESS);
}

// ---- The Startup Menu callbacks -------------------------------------------------

TEST_F(MeHotkeysTest, MenuChoicesRecordTheirRequestEveryTimeWithoutTheGate) {
  Amt.Set(Q::HotkeysSuppressed, true);  // the gate fails
  MebxReady.Publish();
  Policy.SetFlags(kGranted);
  ASSERT_EQ(StartTarvik(), EFI_SUCCESS);
  EXPECT_EQ(Press(SCAN_F4), EFI_NOT_FOUND);

  // From kGranted, F4 leaves kCira. F6 then clears that and gets the grant at once, as MebxReady
  // is there, and a second F4 replaces the grant again. The single access check counted below
  // belongs to the F6 choice.
  Choose(gStartupMenuExtensionF4Guid);
  EXPECT_EQ(Policy.Flags(), kCira);
  Choose(gStartupMenuExtensionF6Guid);
  EXPECT_EQ(Policy.Flags(), kGranted) << "request cleared 11 and 3, the access check granted 11";
  EXPECT_EQ(Access.Count(true), 1u);
  Choose(gStartupMenuExtensionF4Guid);
  EXPECT_EQ(Policy.Flags(), kCira) << "no handled flag limits the entries";
  EXPECT_EQ(Record(gStartupMenuExtensionF4Guid)->ExitMenu, 1);
}

TEST_F(MeHotkeysTest, AChoiceAfterAHotkeyStillRecords) {
  ASSERT_EQ(StartTarvik(), EFI_SUCCESS);
  ASSERT_EQ(Press(SCAN_F6), EFI_SUCCESS);
  // The F6 key has used up the boot's one hotkey, yet the menu entry still works. With no
  // MebxReady published the grant is still open, so kCira is the only bit set.
  Choose(gStartupMenuExtensionF4Guid);
  EXPECT_EQ(Policy.Flags(), kCira);
}

TEST_F(MeHotkeysTableTest, ACallbackFindsThePolicyBlockItselfOrChangesNothing) {
  // Nothing looked the block up before the first choice.
  OnFreshMachine([](sim::Firmware &Fw) {
    HotkeyRig T(Fw);
    T.Policy.Withdraw();
    ASSERT_EQ(T.StartTarvik(), EFI_SUCCESS);
    T.Policy.Publish();  // the policy arrives after Tarvik's start
    T.Choose(gStartupMenuExtensionF4Guid);
    EXPECT_EQ(T.Policy.Flags(), kCira);
  });
  // Without a policy table there is no block to write: nothing changes.
  OnFreshMachine([](sim::Firmware &Fw) {
    HotkeyRig T(Fw);
    T.Policy.SetTable(sim::MePolicyStandIn::Table({}));
    T.MebxReady.Publish();
    ASSERT_EQ(T.StartTarvik(), EFI_SUCCESS);
    T.Choose(gStartupMenuExtensionF4Guid);
    T.Choose(gStartupMenuExtensionF6Guid);
    // The two menu choices have not used up the hotkey either: the key is still accepted after
    // them.
    EXPECT_EQ(T.Press(SCAN_F6), EFI_SUCCESS) << "the key is taken, with nothing to record it in";
    // One check comes from the F6 choice and one from the F6 key; F4 asks for none. The check is
    // made even though there is no block to hold its answer.
    EXPECT_EQ(T.Access.Count(true), 2u);
  });
}

}  // namespace
}  // namespace tarviktest
