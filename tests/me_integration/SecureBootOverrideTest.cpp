// The Secure Boot override over simulated boots, Tarvik loaded afresh in
// each: a USB-redirection request with Secure Boot on switches it off, marks
// the restore and resets cold; boots with the request go on unchanged; the
// first boot without it (or with Secure Boot enforced) switches it on,
// deletes the mark and resets again. A store that refuses the switch is
// never followed by a reset, so the machine boots on instead of resetting
// for ever, and a ResetSystem that comes back lets the boot go on.
#include <functional>
#include <string>

#include "PlatformVariables.h"
#include "TarvikMachine.h"
#include "UefiBootServicesTableLib.h"

namespace tarviktest {
namespace {

constexpr UINT32 kNvBs = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;

// Tarvik's machine over several boots.
class OverrideBoots : public TarvikMachine {
 public:
  explicit OverrideBoots(sim::Firmware &F) : TarvikMachine(F) {}

  void SetSecureBoot(std::vector<uint8_t> Value, UINT32 Attributes = kNvBs) {
    // Value is a byte vector and not a flag so that a test can also store two bytes. The exact
    // write counts in the tests rely on presets not showing up in Writes().
    Fw.Variables().Preset(SECURE_BOOT_ENABLE_VARIABLE_NAME, gSecureBootEnableVariableGuid, Attributes,
                          std::move(Value));
  }
  void SetRestoreMark() {
    Fw.Variables().Preset(RESTORE_BOOT_SETTINGS_VARIABLE_NAME, gRestoreBootSettingsVariableGuid,
                          RESTORE_BOOT_SETTINGS_ATTRIBUTES, {1});
  }
  // The engine's request for this and the following boots.
  void Request(bool Usbr, bool Enforced = false) {
    Amt.Set(sim::AmtQuery::UsbrBootRequested, Usbr);
    Amt.Set(sim::AmtQuery::SecureBootEnforced, Enforced);
    // The record is filled in with Usbr false too, so the AMT answers alone tell a boot with a
    // request from one without.
    Asf.RequestBoot(0);
  }

  // One boot with Tarvik dispatched in it; the next boot starts with the
  // following call.
  sim::BootOutcome Boot() {
    // The move to the next boot waits for the next call, so after Boot() the current boot number
    // is still that of the boot just run, by which Writes() filters.
    if (Booted_) {
      Fw.NextBoot();
    }
    Booted_ = true;
    sim::BootOutcome Outcome = Fw.RunBoot([this] {
      LoadTarvik();
      Started_ = StartTarvik();
    });
    // A reset ends the boot before StartTarvik comes back, so Started_ is not assigned then and
    // may hold an earlier boot's status. It counts only when the boot returned.
    if (Outcome.Returned()) {
      EXPECT_EQ(Started_, EFI_SUCCESS);
      VOID *Interface = nullptr;
      EXPECT_EQ(gBS->HandleProtocol(Image(), &gMeBootProtocolGuid, &Interface), EFI_SUCCESS)
          << "the boot went on with Tarvik in place";
    }
    return Outcome;
  }

  std::optional<std::vector<uint8_t>> SecureBoot() const { return Value(SECURE_BOOT_ENABLE_VARIABLE_NAME); }
  std::optional<std::vector<uint8_t>> RestoreMark() const { return Value(RESTORE_BOOT_SETTINGS_VARIABLE_NAME); }
  std::optional<std::vector<uint8_t>> Value(const std::u16string &Name) const {
    // Matches by name alone, without the GUID; nullopt means the variable is not stored.
    for (const sim::Variable &V : Fw.Variables().All()) {
      if (V.Name == Name) {
        return V.Data;
      }
    }
    return std::nullopt;
  }
  // The writes of the two variables in the boot just run.
  std::vector<const sim::VariableWrite *> Writes() const {
    std::vector<const sim::VariableWrite *> Out;
    for (const auto &W : Fw.Record().VariableWrites) {
      if (W.Boot == Fw.BootNumber() &&
          (W.Name == SECURE_BOOT_ENABLE_VARIABLE_NAME || W.Name == RESTORE_BOOT_SETTINGS_VARIABLE_NAME)) {
        Out.push_back(&W);
      }
    }
    return Out;
  }

 private:
  bool Booted_ = false;
  EFI_STATUS Started_ = EFI_NOT_STARTED;
};

// SimTest is the first base so that its fw exists before OverrideBoots is built on it.
class SecureBootOverrideTest : public sim::SimTest, public OverrideBoots {
 protected:
  SecureBootOverrideTest() : OverrideBoots(fw) {}
};

// Four boots: 1 becomes 0 with the mark set, nothing is written while the request lasts, 0 becomes
// 1 with the mark deleted, and the last boot finds nothing to do.
TEST_F(SecureBootOverrideTest, TheTwoBootCycleAroundARedirectionRequest) {
  SetSecureBoot({1});
  Request(true);

  sim::BootOutcome First = Boot();
  ASSERT_TRUE(First.WasReset());
  EXPECT_EQ(First.Reset->Type, EfiResetCold);
  EXPECT_EQ(SecureBoot(), std::vector<uint8_t>{0});
  EXPECT_EQ(RestoreMark(), std::vector<uint8_t>{1});
  auto W = Writes();
  ASSERT_EQ(W.size(), 2u);
  // If the boot broke off between the two writes, Secure Boot would still be on and a later boot
  // would leave the mark alone. The other way round, Secure Boot off without a mark would look
  // like the user's own choice and never be switched on again.
  EXPECT_EQ(W[0]->Name, RESTORE_BOOT_SETTINGS_VARIABLE_NAME) << "the mark goes first";
  EXPECT_EQ(W[0]->Attributes, RESTORE_BOOT_SETTINGS_ATTRIBUTES);
  EXPECT_EQ(W[1]->Attributes, kNvBs) << "as it was stored";
  EXPECT_LT(W[1]->Seq, First.Reset->Seq);

  EXPECT_TRUE(Boot().Returned()) << "the request lasts: Secure Boot stays off";
  EXPECT_TRUE(Writes().empty());

  Request(false);
  sim::BootOutcome Third = Boot();
  ASSERT_TRUE(Third.WasReset());
  EXPECT_EQ(Third.Reset->Type, EfiResetCold);
  EXPECT_EQ(SecureBoot(), std::vector<uint8_t>{1});
  EXPECT_FALSE(RestoreMark());
  W = Writes();
  ASSERT_EQ(W.size(), 2u);
  // The reverse order on the way back, for the same reason: the mark stays until Secure Boot is
  // on.
  EXPECT_EQ(W[0]->Name, SECURE_BOOT_ENABLE_VARIABLE_NAME);
  EXPECT_EQ(W[0]->Attributes, kNvBs);
  EXPECT_EQ(W[1]->Attributes, 0u) << "deleted with attributes 0";
  EXPECT_TRUE(W[1]->Data.empty());

  EXPECT_TRUE(Boot().Returned());
  EXPECT_TRUE(Writes().empty());
}

// Enforcement outweighs the request twice: it brings about the restore, and in the next boot it
// keeps Secure Boot on. Without the second part the two states would alternate, with a reset in
// every boot.
TEST_F(SecureBootOverrideTest, SecureBootEnforcedSwitchesItOnAgainDespiteTheRequest) {
  SetSecureBoot({0});
  SetRestoreMark();
  Request(true, true);
  ASSERT_TRUE(Boot().WasReset());
  EXPECT_EQ(SecureBoot(), std::vector<uint8_t>{1});
  EXPECT_FALSE(RestoreMark());
  EXPECT_TRUE(Boot().Returned()) << "enforced: not switched off again";
  EXPECT_TRUE(Writes().empty());
}

// A switch needs the value 1 with an unenforced request, or the value 0 with the mark and either
// no request or enforcement. Each case lacks a part of this or has a variable that cannot be used.
TEST_F(SecureBootOverrideTest, NothingToSwitchWritesNothing) {
  struct Case {
    const char *Name;
    std::function<void(OverrideBoots &)> Arrange;
  } Cases[] = {
      {"switched off by the user, no request",
       [](OverrideBoots &M) {
         M.SetSecureBoot({0});
         M.Request(false);
       }},
      {"switched off by the user, a request",
       [](OverrideBoots &M) {
         M.SetSecureBoot({0});
         M.Request(true);
       }},
      {"on, requested, enforced",
       [](OverrideBoots &M) {
         M.SetSecureBoot({1});
         M.Request(true, true);
       }},
      {"no SecureBootEnable", [](OverrideBoots &M) { M.Request(true); }},
      {"SecureBootEnable larger than one byte",
       [](OverrideBoots &M) {
         M.SetSecureBoot({1, 0});
         M.Request(true);
       }},
      {"a mark that cannot be read is not overwritten",
       [](OverrideBoots &M) {
         M.SetSecureBoot({1});
         M.SetRestoreMark();
         M.Fw.Variables().FailReadsOf(RESTORE_BOOT_SETTINGS_VARIABLE_NAME);
         M.Request(true);
       }},
      {"a mark left behind with Secure Boot on",
       [](OverrideBoots &M) {
         M.SetSecureBoot({1});
         M.SetRestoreMark();
         M.Request(false);
       }},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    OnFreshMachine([&](sim::Firmware &Fw) {
      OverrideBoots M(Fw);
      C.Arrange(M);
      EXPECT_TRUE(M.Boot().Returned());
      EXPECT_TRUE(M.Writes().empty());
    });
  }
}

// Three boots in a row must end in the same state, since a reset without a change would only lead
// to the same boot again. When switching off, a refused SecureBootEnable means the mark just
// written is deleted; when switching on, the mark stays so that a later boot can try again.
TEST_F(SecureBootOverrideTest, AStoreThatRefusesTheSwitchIsNeverFollowedByAReset) {
  struct Case {
    const char *Name;
    bool SecureBootOn;  // else off and marked, without a request
    const char16_t *Refused;
    std::vector<uint8_t> SecureBootAfter;
    bool MarkAfter;
  } Cases[] = {
      {"switching off: SecureBootEnable refused, the mark taken back",
       true,
       SECURE_BOOT_ENABLE_VARIABLE_NAME,
       {1},
       false},
      {"switching off: the mark refused, Secure Boot untouched", true, RESTORE_BOOT_SETTINGS_VARIABLE_NAME, {1}, false},
      {"switching on: SecureBootEnable refused, still marked", false, SECURE_BOOT_ENABLE_VARIABLE_NAME, {0}, true},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    OnFreshMachine([&](sim::Firmware &Fw) {
      OverrideBoots M(Fw);
      M.SetSecureBoot({UINT8(C.SecureBootOn ? 1 : 0)});
      if (!C.SecureBootOn) {
        M.SetRestoreMark();
      }
      // With nothing enforced, Secure Boot that is on needs the request to be switched off, and
      // Secure Boot that is off and marked needs it gone to be switched on.
      M.Request(C.SecureBootOn);
      Fw.Variables().FailWritesTo(C.Refused, EFI_WRITE_PROTECTED);
      for (int Round = 0; Round < 3; Round++) {
        SCOPED_TRACE("boot " + std::to_string(Round + 1));
        EXPECT_TRUE(M.Boot().Returned());
        EXPECT_EQ(M.SecureBoot(), C.SecureBootAfter);
        EXPECT_EQ(M.RestoreMark().has_value(), C.MarkAfter);
      }
      EXPECT_TRUE(Fw.Record().Resets.empty());
      // Once the store takes the write, the switch is made.
      Fw.Variables().ClearWriteFailures();
      EXPECT_TRUE(M.Boot().WasReset());
      EXPECT_EQ(M.SecureBoot(), std::vector<uint8_t>{UINT8(C.SecureBootOn ? 0 : 1)});
    });
  }
}

// A deletion is a write too, so it is refused here. The reset still follows because the value went
// from 0 to 1; the next boot finds 1 with the mark left over, which calls for no switch, so there
// is just one reset.
TEST_F(SecureBootOverrideTest, AMarkThatCannotBeDeletedDoesNotKeepTheMachineResetting) {
  SetSecureBoot({0});
  SetRestoreMark();
  Request(false);
  fw.Variables().FailWritesTo(RESTORE_BOOT_SETTINGS_VARIABLE_NAME);
  EXPECT_TRUE(Boot().WasReset()) << "Secure Boot is on again: the next boot differs";
  EXPECT_EQ(SecureBoot(), std::vector<uint8_t>{1});
  EXPECT_TRUE(RestoreMark());
  EXPECT_TRUE(Boot().Returned());
  EXPECT_TRUE(Writes().empty());
}

// ResetSystem that comes back (a platform fault).
unsigned gReturningResets = 0;
VOID EFIAPI ReturningResetSystem(EFI_RESET_TYPE, EFI_STATUS, UINTN, VOID *) { gReturningResets++; }

TEST_F(SecureBootOverrideTest, AResetThatComesBackLetsTheBootGoOn) {
  SetSecureBoot({1});
  Request(true);
  // The function is swapped in the runtime services table and put back right after the boot,
  // before the fixture is torn down.
  EFI_RESET_SYSTEM Original = fw.RuntimeServices()->ResetSystem;
  fw.RuntimeServices()->ResetSystem = ReturningResetSystem;
  gReturningResets = 0;
  EXPECT_TRUE(Boot().Returned()) << "no wait for ever";
  fw.RuntimeServices()->ResetSystem = Original;
  // The reset is asked for once and not tried again in the same boot; both writes made before it
  // stand.
  EXPECT_EQ(gReturningResets, 1u);
  EXPECT_EQ(SecureBoot(), std::vector<uint8_t>{0}) << "stored for the next boot";
  EXPECT_EQ(RestoreMark(), std::vector<uint8_t>{1});
}

}  // namespace
}  // namespace tarviktest
