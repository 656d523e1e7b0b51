// What each selection code does: which application starts with which load
// options, which access check is asked, the graphics modes, and whether the
// menu is left. One table, one row per behaviour.
#include "SelectionDispatch.h"

#include "PenlowFixture.h"
#include "Protocol/BootMenuSignal.h"
#include "RecoveryBootStandIn.h"
#include "StartupMenu.h"
#include "UefiBootServicesTableLib.h"
#include "VendorVariables.h"

namespace penlowtest {
namespace {

using Launch = std::pair<std::string, std::vector<uint8_t>>;

// Modes of the fixture's graphics console.
constexpr UINT32 kHighest = 2;  // 1920x1080
constexpr UINT32 kMenu = 1;     // 1024x768

// Tells which of the access protocol's two functions was called; Checks() derives it from each
// recorded call.
enum class Check { Access, BootAccess };

// The defaults describe a machine that refuses nothing and a dispatch without visible effect, so a
// row names just what differs. Designated initializers must follow the declaration order, so a new
// field's position limits where rows can set it.
struct DispatchCase {
  const char *Name;
  UINT16 Code;
  // Machine.
  std::optional<size_t> SecurityByte;  // set to 1 in a 16-byte OQ_SecurityOptions
  bool AccessRefused = false;           // CheckAccess refuses
  bool BootAccessRefused = false;       // CheckBootAccess refuses
  bool NoBootAccessCheck = false;       // slot 5 NULL
  std::optional<std::u16string> RecoveryVariable;
  // Used when RecoveryVariable is set. A value of zero counts as no target: the zero-handle row
  // expects the same result as the row without a variable.
  UINT64 RecoveryValue = 0x1234;
  bool NetworkAvailable = false;
  // Size of the security variable in bytes. With 12, the last index is 11, so byte 12 lies outside
  // it.
  size_t SecuritySize = 16;
  // Expected.
  std::vector<Launch> Started;
  bool ExitMenu = false;
  // Modes in the order they are set during the dispatch; those set while the menu starts are
  // excluded through FirstMode.
  std::vector<UINT32> Modes;
  std::vector<Check> Checks;
  unsigned RecoveryBoots = 0;
  unsigned ClearScreens = 0;
  // Expected to be 1 even where the Boot Menu is refused, so the signal does not depend on the
  // outcome of the access check.
  unsigned BootMenuSignals = 0;
  unsigned LanguageMenus = 0;
};
// GoogleTest finds this overload by argument type and prints the row's name on failure instead of
// a dump of the struct's bytes.
void PrintTo(const DispatchCase &C, std::ostream *Os) { *Os << C.Name; }

// Built once by a lambda that is called on the spot: 24 bytes, the first 0x17 and the other 23
// zero.
const std::vector<uint8_t> kFirmwareUpdateOptions = [] {
  std::vector<uint8_t> V(24, 0);
  V[0] = 0x17;
  return V;
}();

class DispatchTest : public PenlowTest, public ::testing::WithParamInterface<DispatchCase> {
 protected:
  DispatchTest() {
    // The recovery boot record is not a member of this fixture, so it is cleared here to keep an
    // earlier test's count out of this one.
    RecoveryBoot() = {};
    EXPECT_EQ(gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, CountSignal, nullptr, &Event), EFI_SUCCESS);
    VOID *Registration = nullptr;
    EXPECT_EQ(gBS->RegisterProtocolNotify(&gBootMenuSignalGuid, Event, &Registration), EFI_SUCCESS);
    Signals = 0;
  }

  // This body runs before the base fixture is destroyed, so the event is closed while the
  // simulated boot services are still there.
  ~DispatchTest() override { gBS->CloseEvent(Event); }

  // An event notification is a plain function pointer without an object, so the function is static
  // and so is the counter it raises.
  static VOID EFIAPI CountSignal(EFI_EVENT, VOID *) { Signals++; }
  EFI_EVENT Event = nullptr;
  // Number of mode changes already made when the dispatch begins. ModesSet(FirstMode) then reports
  // the later ones.
  size_t FirstMode = 0;
  static inline unsigned Signals = 0;

  // Counts over the whole console record. Unlike the modes and access checks it has no starting
  // mark, so a clear during menu start would count too.
  unsigned ClearScreens() {
    unsigned N = 0;
    for (const auto &Call : fw.Console().Calls()) {
      N += Call.What == sim::ConsoleCall::Clear;
    }
    return N;
  }

  std::vector<Check> Checks() const {
    std::vector<Check> Out;
    for (const auto &Call : Access.Calls) {
      Out.push_back(Call.BootAccess ? Check::BootAccess : Check::Access);
    }
    return Out;
  }

  // Carries Code out on a started Penlow; returns ExitMenu and RebuildMenu.
  std::pair<BOOLEAN, BOOLEAN> Dispatch(UINT16 Code) {
    EXPECT_TRUE(StartupMenuStart());
    // Only the dispatch itself is observed.
    FirstMode = Graphics.SetModes().size();
    Access.Calls.clear();
    Signals = 0;
    BOOLEAN ExitMenu = FALSE;
    BOOLEAN RebuildMenu = FALSE;
    // Success is required for every code, including refused checks and failed launches; the
    // outcome shows in the two flags and the recorded effects.
    EXPECT_EQ(DispatchSelection(Code, &ExitMenu, &RebuildMenu), EFI_SUCCESS);
    StartupMenuTeardown();
    return {ExitMenu, RebuildMenu};
  }
};

TEST_P(DispatchTest, CarriesOutTheCode) {
  const auto &C = GetParam();
  if (C.SecurityByte) {
    SetSecurityOption(*C.SecurityByte, 1, C.SecuritySize);
  }
  if (C.AccessRefused) {
    Access.CheckAccess.Otherwise(EFI_ACCESS_DENIED);
  }
  if (C.BootAccessRefused) {
    // The two checks refuse with different error codes, so the dispatch has to treat more than one
    // error status as a refusal.
    Access.CheckBootAccess.Otherwise(EFI_SECURITY_VIOLATION);
  }
  if (C.NoBootAccessCheck) {
    Access.RemoveBootAccessCheck();
  }
  if (C.RecoveryVariable) {
    SetRecoveryHandle(*C.RecoveryVariable, C.RecoveryValue);
  }
  if (C.NetworkAvailable) {
    MakeNetworkBootAvailable();
  }
  if (C.Code == SELECTION_CODE_LANGUAGE) {
    AddLanguageSelect();
  }

  auto [ExitMenu, RebuildMenu] = Dispatch(C.Code);

  EXPECT_EQ(Apps.Started(fw), C.Started);
  EXPECT_EQ(ExitMenu, C.ExitMenu);
  // No code in the table asks for a rebuild, not even the language entry.
  EXPECT_EQ(RebuildMenu, FALSE);
  EXPECT_EQ(ModesSet(FirstMode), C.Modes);
  EXPECT_EQ(Checks(), C.Checks);
  EXPECT_EQ(RecoveryBoot().Count, C.RecoveryBoots);
  EXPECT_EQ(ClearScreens(), C.ClearScreens);
  EXPECT_EQ(Signals, C.BootMenuSignals);
  EXPECT_EQ(Menu.Calls.size(), C.LanguageMenus);
}

const std::u16string kGpt = GPT_OS_RECOVERY_HANDLE_VARIABLE_NAME;
const std::u16string kMbr = MBR_OS_RECOVERY_HANDLE_VARIABLE_NAME;

// Each name becomes part of a test name, so it must be unique and free of spaces and punctuation.
// Setting byte 12, 13 or 14 brings in the boot access check for Boot Menu, System Restore or
// Network Boot. For 0xF11 with a GPT handle and byte 13 set, an accepted check gives two switches
// to the highest mode and one recovery boot; a refused one stops after the first switch, without a
// boot.
INSTANTIATE_TEST_SUITE_P(
    Codes, DispatchTest,
    ::testing::Values(
        DispatchCase{.Name = "SystemInformation", .Code = 0xF1, .Started = {{"setup", {0x31}}}},
        DispatchCase{.Name = "Diagnostics",
                     .Code = 0xF2,
                     .Started = {{"diagnostics", {}}},
                     .Modes = {kHighest, kMenu},
                     .ClearScreens = 2},
        DispatchCase{.Name = "DiagnosticsVariantNotPreselected",
                     .Code = 0xF203,
                     .Started = {{"diagnostics", {}}},
                     .Modes = {kHighest, kMenu},
                     .ClearScreens = 2},
        DispatchCase{.Name = "OptionRomManagement",
                     .Code = 0xF3,
                     .Started = {{"option-rom-manager", {}}},
                     .Modes = {kHighest},
                     .Checks = {Check::Access},
                     .ClearScreens = 1},
        DispatchCase{.Name = "OptionRomManagementRefused", .Code = 0xF3, .AccessRefused = true, .Checks = {Check::Access}},
        DispatchCase{.Name = "BootMenu", .Code = 0xF9, .Started = {{"boot-menu", {}}}, .BootMenuSignals = 1},
        DispatchCase{.Name = "BootMenuChecked",
                     .Code = 0xF9,
                     .SecurityByte = 12,
                     .Started = {{"boot-menu", {}}},
                     .Checks = {Check::BootAccess},
                     .BootMenuSignals = 1},
        DispatchCase{.Name = "BootMenuRefused",
                     .Code = 0xF9,
                     .SecurityByte = 12,
                     .BootAccessRefused = true,
                     .Checks = {Check::BootAccess},
                     .BootMenuSignals = 1},
        DispatchCase{.Name = "BootMenuWithoutBootAccessCheck",
                     .Code = 0xF9,
                     .SecurityByte = 12,
                     .NoBootAccessCheck = true,
                     .BootMenuSignals = 1},
        // A variable too short for byte 12 asks for no check.
        DispatchCase{.Name = "BootMenuShortSecurityOptions",
                     .Code = 0xF9,
                     .SecurityByte = 12,
                     .SecuritySize = 12,
                     .Started = {{"boot-menu", {}}},
                     .BootMenuSignals = 1},
        // Byte 13 is System Restore's, not the Boot Menu's.
        DispatchCase{.Name = "BootMenuOtherByte",
                     .Code = 0xF9,
                     .SecurityByte = 13,
                     .BootAccessRefused = true,
                     .Started = {{"boot-menu", {}}},
                     .BootMenuSignals = 1},
        DispatchCase{.Name = "BiosSetup",
                     .Code = 0xF10,
                     .Started = {{"setup", {0x32}}},
                     .Modes = {kMenu},
                     .Checks = {Check::Access}},
        DispatchCase{.Name = "BiosSetupRefused", .Code = 0xF10, .AccessRefused = true, .Checks = {Check::Access}},
        DispatchCase{.Name = "SystemRestoreWithoutTarget", .Code = 0xF11, .ExitMenu = true, .Modes = {kHighest}},
        DispatchCase{.Name = "SystemRestoreZeroHandle",
                     .Code = 0xF11,
                     .RecoveryVariable = kGpt,
                     .RecoveryValue = 0,
                     .ExitMenu = true,
                     .Modes = {kHighest}},
        DispatchCase{.Name = "SystemRestoreGpt",
                     .Code = 0xF11,
                     .RecoveryVariable = kGpt,
                     .ExitMenu = true,
                     .Modes = {kHighest, kHighest},
                     .RecoveryBoots = 1},
        DispatchCase{.Name = "SystemRestoreMbr",
                     .Code = 0xF11,
                     .RecoveryVariable = kMbr,
                     .ExitMenu = true,
                     .Modes = {kHighest, kHighest},
                     .RecoveryBoots = 1},
        DispatchCase{.Name = "SystemRestoreChecked",
                     .Code = 0xF11,
                     .SecurityByte = 13,
                     .RecoveryVariable = kGpt,
                     .ExitMenu = true,
                     .Modes = {kHighest, kHighest},
                     .Checks = {Check::BootAccess},
                     .RecoveryBoots = 1},
        // Refused, System Restore still leaves the menu.
        DispatchCase{.Name = "SystemRestoreRefused",
                     .Code = 0xF11,
                     .SecurityByte = 13,
                     .BootAccessRefused = true,
                     .RecoveryVariable = kGpt,
                     .ExitMenu = true,
                     .Modes = {kHighest},
                     .Checks = {Check::BootAccess}},
        DispatchCase{.Name = "NetworkBootUnavailable", .Code = 0xF12, .ExitMenu = true, .Modes = {kHighest}},
        DispatchCase{.Name = "NetworkBoot", .Code = 0xF12, .NetworkAvailable = true, .Started = {{"boot-menu", {0x01}}}},
        DispatchCase{.Name = "NetworkBootRefused",
                     .Code = 0xF12,
                     .SecurityByte = 14,
                     .BootAccessRefused = true,
                     .NetworkAvailable = true,
                     .Checks = {Check::BootAccess}},
        DispatchCase{.Name = "UpdateBios",
                     .Code = 0xF13,
                     .Started = {{"firmware-update", kFirmwareUpdateOptions}},
                     .Checks = {Check::Access}},
        DispatchCase{.Name = "UpdateBiosRefused", .Code = 0xF13, .AccessRefused = true, .Checks = {Check::Access}},
        DispatchCase{.Name = "Language", .Code = 0xF14, .Checks = {Check::Access}, .LanguageMenus = 1},
        DispatchCase{.Name = "LanguageRefused", .Code = 0xF14, .AccessRefused = true, .Checks = {Check::Access}},
        DispatchCase{.Name = "ExtensionWithoutRecord", .Code = 0xF5},
        DispatchCase{.Name = "ContinueBoot", .Code = 0xFFFF, .ExitMenu = true, .Modes = {kHighest}},
        DispatchCase{.Name = "Unassigned", .Code = 0x0001, .ExitMenu = true, .Modes = {kHighest}},
        DispatchCase{.Name = "ShowMenuCode", .Code = 0xF0, .ExitMenu = true, .Modes = {kHighest}}),
    [](const ::testing::TestParamInfo<DispatchCase> &Info) { return std::string(Info.param.Name); });

// ---- Extension entries ---------------------------------------------------------------

struct ExtensionCase {
  const char *Name;
  // Index into STARTUP_MENU_EXTENSION_SLOTS, which supplies both the selection code and the
  // protocol GUID; the cases use 0 for F4, 2 for F6 and 4 for F8.
  size_t Slot;
  // Without a value the menu is expected to be left; 0 keeps it open and any other number, such as
  // 7, leaves it.
  std::optional<UINT8> ExitMenuInCallback;
  bool ExitMenu;
  std::vector<UINT32> Modes;
};

// Borrows Dispatch and the counters for tests without a parameter. GetParam() must not be called
// in them, since TEST_F supplies none.
class ExtensionDispatchTest : public DispatchTest {};

TEST_F(ExtensionDispatchTest, CallsTheProviderAndFollowsItsExitMenu) {
  const ExtensionCase Cases[] = {
      {"F4Leaves", 0, std::nullopt, true, {kHighest}},
      {"F6LeavesWithoutResolutionChange", 2, std::nullopt, true, {}},
      {"F4CallbackStays", 0, UINT8(0), false, {}},
      {"F8AnyNonzeroLeaves", 4, UINT8(7), true, {}},
  };
  // Registered once for all cases, since every record refers to the same package GUID.
  RegisterProviderPackage();
  for (const auto &C : Cases) {
    // Destroys the previous case's record, which is possible here because the end of the loop has
    // already uninstalled it.
    Extensions.clear();
    Extensions.push_back(std::make_unique<ExtensionRecord>(fw, C.Slot, kProviderPackageGuid, 2));
    Extensions.back()->ExitMenuInCallback = C.ExitMenuInCallback;
    auto [ExitMenu, RebuildMenu] = Dispatch(STARTUP_MENU_EXTENSION_SLOTS[C.Slot].SelectionCode);
    EXPECT_EQ(Extensions.back()->Calls, 1u) << C.Name;
    // ExitMenu is a one-byte integer and the expected value a bool that compares as 1. A callback
    // value of 7 must therefore arrive as exactly TRUE; copied through unchanged it would fail.
    EXPECT_EQ(ExitMenu, C.ExitMenu) << C.Name;
    EXPECT_EQ(ModesSet(FirstMode), C.Modes) << C.Name;
    EXPECT_TRUE(Apps.Started(fw).empty()) << C.Name;
    // Each case installs its record on a fresh handle; take the old one out.
    for (EFI_HANDLE H : fw.Handles().With(*STARTUP_MENU_EXTENSION_SLOTS[C.Slot].Guid)) {
      // Uninstalling needs the same interface pointer that was installed, so it must happen while
      // the record still exists.
      fw.Handles().Uninstall(H, STARTUP_MENU_EXTENSION_SLOTS[C.Slot].Guid, &Extensions.back()->Record);
    }
  }
}

TEST_F(ExtensionDispatchTest, RecordWithoutCallbackIsNotCalled) {
  RegisterProviderPackage();
  Extensions.push_back(std::make_unique<ExtensionRecord>(fw, 0, kProviderPackageGuid, 2));
  // Cleared after construction but before the menu starts, so both the start and the dispatch see
  // a record with no callback. The menu then stays open and no mode changes.
  Extensions.back()->Record.ExtensionCallback = nullptr;
  auto [ExitMenu, RebuildMenu] = Dispatch(SELECTION_CODE_EXTENSION_F4);
  EXPECT_EQ(ExitMenu, FALSE);
  EXPECT_TRUE(ModesSet(FirstMode).empty());
}

// The pre-selected diagnostics code goes to the diagnostics application with
// Penlow's own load options, whole.
TEST_F(DispatchTest, PendingPreselectedCodePassesPenlowsLoadOptionsThrough) {
  // Must come before the start, which sets PreselectedCode from these bytes; the assertion below
  // confirms that it did.
  GiveLoadOptions({0x01, 0xF2, 0xAA});
  ASSERT_TRUE(StartupMenuStart());
  ASSERT_NE(gStartupMenu.PreselectedCode, nullptr);
  BOOLEAN ExitMenu = FALSE;
  BOOLEAN RebuildMenu = FALSE;
  // Calls DispatchSelection directly, because the Dispatch helper would tear the menu down between
  // the two launches and lose the state under test.
  DispatchSelection(SELECTION_CODE_DIAGNOSTICS_1, &ExitMenu, &RebuildMenu);
  // This is the one difference between the launches: with the pointer set, all three bytes are
  // passed on, including the trailing 0xAA; with it null, the options are empty.
  gStartupMenu.PreselectedCode = nullptr;
  DispatchSelection(SELECTION_CODE_DIAGNOSTICS_1, &ExitMenu, &RebuildMenu);
  StartupMenuTeardown();
  ASSERT_EQ(Apps.Diagnostics->Starts.size(), 2u);
  EXPECT_EQ(Apps.Diagnostics->Starts[0].LoadOptions, (std::vector<uint8_t>{0x01, 0xF2, 0xAA}));
  EXPECT_TRUE(Apps.Diagnostics->Starts[1].LoadOptions.empty());
}

// A launch that fails is ignored: the menu is shown again.
TEST_F(DispatchTest, FailedLaunchShowsTheMenuAgain) {
  // Without its file the setup application cannot be started. The helper still expects EFI_SUCCESS
  // from the dispatch, and ExitMenu stays FALSE.
  Volume.RemoveFile(gSetupApplicationFileGuid);
  auto [ExitMenu, RebuildMenu] = Dispatch(SELECTION_CODE_SYSTEM_INFORMATION);
  EXPECT_EQ(ExitMenu, FALSE);
  EXPECT_TRUE(Apps.Started(fw).empty());
}

}  // namespace
}  // namespace penlowtest
