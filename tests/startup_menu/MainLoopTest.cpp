// Penlow's run: start-up, the menu loop with the pre-selected code, rebuilds
// and the teardown.
#include "image/CallerId.h"
#include "HiiLib.h"
#include "MemoryAllocationLib.h"
#include "PenlowFixture.h"
#include "PlatformSettings.h"
#include "preboot_auth/PreBootAuth.h"
#include "PreBootAuthStrings.h"
#include "Protocol/PreBootAuthLauncherProtocol.h"
#include "StartupMenuStrings.h"
#include "Protocol/ReentryNotifyProtocol.h"
#include "UefiBootServicesTableLib.h"
#include "VendorVariables.h"

namespace penlowtest {
namespace {

class MainLoopTest : public PenlowTest {
 protected:
  // The code as Penlow's load options hold it.
  static std::vector<uint8_t> CodeBytes(UINT16 Code) { return {uint8_t(Code), uint8_t(Code >> 8)}; }

  std::vector<std::string> StartedNames() {
    std::vector<std::string> Names;
    for (const auto &[Name, Options] : Apps.Started(fw)) {
      Names.push_back(Name);
    }
    return Names;
  }
};

TEST_F(MainLoopTest, WithoutLoadOptionsTheMenuShowsAtOnce) {
  for (std::vector<uint8_t> Options : {std::vector<uint8_t>{}, std::vector<uint8_t>{0xF9}}) {
    Menu.Calls.clear();
    EXPECT_EQ(RunPenlow(Options), EFI_SUCCESS);
    EXPECT_EQ(Menu.Calls.size(), 1u) << Options.size() << " bytes of load options";
    EXPECT_TRUE(Apps.Started(fw).empty());
  }
}

// The pre-selected code is carried out once: before the first display, and
// never again, also not after the menu has been rebuilt.
struct PreselectCase {
  const char *Name;
  UINT16 Code;
  std::vector<std::string> Started;  // applications, in order, by the end of the run
};
void PrintTo(const PreselectCase &C, std::ostream *Os) { *Os << C.Name; }

class PreselectTest : public MainLoopTest, public ::testing::WithParamInterface<PreselectCase> {};

TEST_P(PreselectTest, HonouredOnceAcrossRebuilds) {
  const auto &C = GetParam();
  // Rebuild after every selection; the user picks System Information, then
  // continues the boot.
  SetNoSetup(TRUE);
  size_t LaunchesBeforeFirstDisplay = SIZE_MAX;
  Menu.Answers.Then([&](const sim::MenuDisplayCall &) {
        LaunchesBeforeFirstDisplay = Apps.Started(fw).size();
        return sim::MenuAnswer::Choose(SELECTION_CODE_SYSTEM_INFORMATION);
      })
      .Then(sim::MenuAnswer::Choose(SELECTION_CODE_CONTINUE_BOOT));
  EXPECT_EQ(RunPenlow(CodeBytes(C.Code)), EFI_SUCCESS);
  EXPECT_EQ(Menu.Calls.size(), 2u);
  EXPECT_EQ(LaunchesBeforeFirstDisplay, C.Started.size() - 1);
  EXPECT_EQ(StartedNames(), C.Started);
}

INSTANTIATE_TEST_SUITE_P(Codes, PreselectTest,
                         ::testing::Values(PreselectCase{"ShowMenu", 0xF0, {"setup"}},
                                           PreselectCase{"BootMenu", 0xF9, {"boot-menu", "setup"}},
                                           PreselectCase{"Diagnostics", 0xF202, {"diagnostics", "setup"}}),
                         [](const ::testing::TestParamInfo<PreselectCase> &Info) { return Info.param.Name; });

TEST_F(MainLoopTest, PreselectedDiagnosticsCodeReachesDiagnosticsOnlyOnce) {
  Menu.Answers.Then(sim::MenuAnswer::Choose(SELECTION_CODE_SYSTEM_DIAGNOSTICS));
  EXPECT_EQ(RunPenlow(CodeBytes(SELECTION_CODE_DIAGNOSTICS_2)), EFI_SUCCESS);
  ASSERT_EQ(Apps.Diagnostics->Starts.size(), 2u);
  EXPECT_EQ(Apps.Diagnostics->Starts[0].LoadOptions, (std::vector<uint8_t>{0x02, 0xF2}));
  EXPECT_TRUE(Apps.Diagnostics->Starts[1].LoadOptions.empty());
}

TEST_F(MainLoopTest, ShowMenuCodeIsNotPassedToDiagnosticsChosenFromTheMenu) {
  Menu.Answers.Then(sim::MenuAnswer::Choose(SELECTION_CODE_SYSTEM_DIAGNOSTICS));
  EXPECT_EQ(RunPenlow(CodeBytes(SELECTION_CODE_SHOW_MENU)), EFI_SUCCESS);
  ASSERT_EQ(Apps.Diagnostics->Starts.size(), 1u);
  EXPECT_TRUE(Apps.Diagnostics->Starts[0].LoadOptions.empty());
}

TEST_F(MainLoopTest, AbortedDisplaysAreRepeatedWithTheSameArguments) {
  Menu.Answers.Repeat(5, sim::MenuAnswer::Abort()).Then(sim::MenuAnswer::Choose(SELECTION_CODE_SYSTEM_INFORMATION));
  EXPECT_EQ(RunPenlow(), EFI_SUCCESS);
  // Six calls for the first selection, then the same menu once more.
  ASSERT_EQ(Menu.Calls.size(), 7u);
  for (size_t I = 1; I < 6; I++) {
    EXPECT_EQ(Menu.Calls[I].EntryList, Menu.Calls[0].EntryList);
    EXPECT_EQ(Menu.Calls[I].HotKeyList, Menu.Calls[0].HotKeyList);
    EXPECT_EQ(Menu.Calls[I].Selection, Menu.Calls[0].Selection);
    EXPECT_EQ(Menu.Calls[I].Texts(), Menu.Calls[0].Texts());
  }
  ASSERT_EQ(Apps.Setup->Starts.size(), 1u);
  EXPECT_EQ(Apps.Setup->Starts[0].LoadOptions, std::vector<uint8_t>{0x31});
  // The selection variable keeps the previous choice between displays.
  EXPECT_EQ(Menu.Calls[6].SelectionBefore, SELECTION_CODE_SYSTEM_INFORMATION);
}

TEST_F(MainLoopTest, DisplayFailingBeforeAnyChoiceContinuesTheBoot) {
  Menu.Answers.Then(sim::MenuAnswer::Fail(EFI_DEVICE_ERROR));
  EXPECT_EQ(RunPenlow(), EFI_SUCCESS);
  EXPECT_EQ(Menu.Calls.size(), 1u);
  EXPECT_TRUE(Apps.Started(fw).empty());
}

// A later display that fails without choosing does not carry the previous
// choice out again: the boot goes on, as after a first display that fails.
TEST_F(MainLoopTest, LaterDisplayFailingWithoutAChoiceContinuesTheBoot) {
  Menu.Answers.Then(sim::MenuAnswer::Choose(SELECTION_CODE_UPDATE_BIOS))
      .Then(sim::MenuAnswer::Fail(EFI_DEVICE_ERROR))
      .Then(sim::MenuAnswer::Choose(SELECTION_CODE_SYSTEM_INFORMATION));
  EXPECT_EQ(RunPenlow(), EFI_SUCCESS);
  EXPECT_EQ(Menu.Calls.size(), 2u);
  EXPECT_EQ(StartedNames(), std::vector<std::string>{"firmware-update"});
}

TEST_F(MainLoopTest, SameMenuIsShownAgainWithoutRebuild) {
  Menu.Answers.Then(sim::MenuAnswer::Choose(SELECTION_CODE_SYSTEM_INFORMATION));
  EXPECT_EQ(RunPenlow(), EFI_SUCCESS);
  ASSERT_EQ(Menu.Calls.size(), 2u);
  // The very same entry records: nothing was released or fetched again.
  EXPECT_EQ(Menu.Calls[1].Texts(), Menu.Calls[0].Texts());
  // Read for the build and after each of the two selections, never cached.
  EXPECT_EQ(NoSetupReads(), 3u);
}

TEST_F(MainLoopTest, NoSetupRebuildsAfterEachSelectionAndReevaluatesNetworkBoot) {
  SetNoSetup(TRUE);
  SetNetworkBootSwitch(VENDOR_NETWORK_BOOT_ENABLED);
  // System Information's application makes a network option appear.
  Apps.Setup->Run = [&](const sim::ScriptedStart &) {
    MakeNetworkBootAvailable();
    return sim::ScriptedResult{};
  };
  Menu.Answers.Then(sim::MenuAnswer::Choose(SELECTION_CODE_SYSTEM_INFORMATION));
  EXPECT_EQ(RunPenlow(), EFI_SUCCESS);
  ASSERT_EQ(Menu.Calls.size(), 2u);
  EXPECT_FALSE(Menu.Calls[0].CodeOf(u"Network (PXE) Boot (F12)"));
  EXPECT_EQ(Menu.Calls[1].CodeOf(u"Network (PXE) Boot (F12)"), SELECTION_CODE_NETWORK_BOOT);
  EXPECT_FALSE(Menu.Calls[1].CodeOf(u"BIOS Setup (F10)"));
}

TEST_F(MainLoopTest, ShorterRebuiltMenuKeepsNoHotKeysOfTheLongerOne) {
  SetNoSetup(TRUE);
  InstallAllExtensions();
  // System Information's application takes the providers' texts away.
  Apps.Setup->Run = [&](const sim::ScriptedStart &) {
    EFI_HII_HANDLE *Lists = HiiGetHiiHandles(&kProviderPackageGuid);
    EXPECT_NE(Lists, nullptr);
    for (EFI_HII_HANDLE *List = Lists; List != nullptr && *List != nullptr; List++) {
      HiiRemovePackages(*List);
    }
    FreePool(Lists);
    return sim::ScriptedResult{};
  };
  Menu.Answers.Then(sim::MenuAnswer::Choose(SELECTION_CODE_SYSTEM_INFORMATION));
  EXPECT_EQ(RunPenlow(), EFI_SUCCESS);
  ASSERT_EQ(Menu.Calls.size(), 2u);
  EXPECT_EQ(Menu.Calls[0].Entries.size(), 12u);
  const auto &After = Menu.Calls[1];
  EXPECT_EQ(Codes(After), (std::vector<UINT64>{0xFFFF, 0xF1, 0xF2, 0xF3, 0xF9, 0xF11, 0xF13}));
  for (size_t Slot = After.Entries.size(); Slot < After.HotKeys.size(); Slot++) {
    EXPECT_EQ(After.HotKeys[Slot], 0) << "slot " << Slot;
  }
}

TEST_F(MainLoopTest, LanguageChangeFetchesEveryTextAndTheTitleAgain) {
  auto Texts = sim::StringProviderStandIn::StandardTexts();
  Texts[STRING_PROVIDER_LANGUAGE_ENTRY]["de-DE"] = u"Sprache";
  Strings.emplace(fw, Texts);
  AddLanguageSelect();
  SetPlatformLang("en-US");
  InstallAllExtensions();
  const UINT8 kGerman = 2;
  ASSERT_EQ(Language->Tags[kGerman], "de-DE");
  Menu.Answers.Then(sim::MenuAnswer::Choose(SELECTION_CODE_LANGUAGE)).Then(sim::MenuAnswer::Choose(kGerman));
  EXPECT_EQ(RunPenlow(), EFI_SUCCESS);
  ASSERT_EQ(Menu.Calls.size(), 3u);
  EXPECT_EQ(Menu.Calls[1].Kind, sim::MenuKind::Menu);  // the language menu
  const auto &Before = Menu.Calls[0];
  const auto &After = Menu.Calls[2];
  EXPECT_EQ(*Before.Title, u"Startup Menu");
  EXPECT_EQ(*After.Title, PenlowText("de-DE", STR_STARTUP_MENU_TITLE));
  EXPECT_NE(*After.Title, *Before.Title);
  ASSERT_EQ(Codes(After), Codes(Before));
  for (size_t I = 0; I < After.Entries.size(); I++) {
    EXPECT_NE(After.Texts()[I], Before.Texts()[I]) << "entry " << I << " was not fetched in German";
  }
  EXPECT_EQ(After.Texts()[1], PenlowText("de-DE", STR_SYSTEM_INFORMATION));
  EXPECT_EQ(After.Texts()[4], u"Erweiterung F4");
  EXPECT_EQ(After.Texts()[12], u"Sprache");
}

// The pre-boot authentication dialog registers its package under Penlow's
// GUID and nothing removes it; a Penlow started after it in the same boot
// still shows its own menu texts and language-menu lines.
TEST_F(MainLoopTest, OwnTextsComeFromOwnPackageListWhateverElseSharesTheGuid) {
  const EFI_GUID *Caller = BootManagerCallerId();
  SetBootManagerCallerId(&gPenlowFileGuid);
  ShowPreBootAuthError(PRE_BOOT_AUTH_RESULT_ERROR);  // no dialog service: it only registers
  SetBootManagerCallerId(Caller);
  ASSERT_EQ(Hii.Lists().size(), 1u);
  AddStringProvider();
  AddLanguageSelect();
  Menu.Answers.Then(sim::MenuAnswer::Choose(SELECTION_CODE_LANGUAGE))
      .Then(sim::MenuAnswer::Abort())
      .Then(sim::MenuAnswer::Choose(SELECTION_CODE_CONTINUE_BOOT));
  EXPECT_EQ(RunPenlow(), EFI_SUCCESS);
  ASSERT_EQ(Menu.Calls.size(), 3u);
  const auto &Startup = Menu.Calls[0];
  EXPECT_EQ(*Startup.Title, u"Startup Menu");
  EXPECT_EQ(Startup.Texts(), (std::vector<std::u16string>{
                                 u"Continue Boot", u"System Information (F1)", u"System Diagnostics (F2)",
                                 u"3rd Party Option ROM Management (F3)", u"Boot Menu (F9)", u"BIOS Setup (F10)",
                                 u"System Restore (F11)", u"Language", u"Update System BIOS"}));
  const auto &Languages = Menu.Calls[1];
  ASSERT_EQ(Languages.MessageLines.size(), 2u);
  EXPECT_EQ(Languages.MessageLines[0].Text, u"Keyboard layout will be changed to the selected language's layout");
  EXPECT_EQ(Languages.MessageLines[1].Text, u"");
  // Penlow took its own list away and left the other one.
  EFI_HII_HANDLE *Left = HiiGetHiiHandles(&gPenlowFileGuid);
  ASSERT_NE(Left, nullptr);
  EXPECT_EQ(Left[1], nullptr);
  EFI_STRING Text = HiiGetString(Left[0], STR_PBA_ERROR_REPORTED, NULL);
  EXPECT_EQ(std::u16string(Text), u"An error was reported by the preboot authentication application.");
  FreePool(Text);
  HiiRemovePackages(Left[0]);
  FreePool(Left);
}

// Continue Boot leaves the machine as it found it: no package list, no pool
// block, and not one variable written, whatever the menu offered.
TEST_F(MainLoopTest, ContinueBootRemovesThePackageListAndReleasesEverything) {
  InstallAllExtensions();
  MakeNetworkBootAvailable();
  AddStringProvider();
  SetPlatformLang("de-DE");
  Menu.Answers.Then([](const sim::MenuDisplayCall &) {
    EFI_HII_HANDLE *Handles = HiiGetHiiHandles(&gPenlowFileGuid);
    EXPECT_NE(Handles, nullptr);
    FreePool(Handles);
    return sim::MenuAnswer::Choose(SELECTION_CODE_CONTINUE_BOOT);
  });
  EXPECT_EQ(RunPenlow(), EFI_SUCCESS);
  EXPECT_EQ(HiiGetHiiHandles(&gPenlowFileGuid), nullptr);
  // The lists left are the providers' (the extensions', the string provider's).
  for (EFI_HII_HANDLE List : Hii.Lists()) {
    EXPECT_FALSE(sim::SameGuid(*Hii.GuidOf(List), gPenlowFileGuid));
  }
  EXPECT_TRUE(fw.Record().VariableWrites.empty());
  // The leak check of the fixture covers the entries, texts, lists and title.
}

// ReentryNotifyProtocol as the platform has it: one function, called with
// its own interface and five zeros.
struct ReentryNotify {
  ReentryNotifyProtocol Table{Notify};
  static inline unsigned Calls = 0;
  static inline ReentryNotifyProtocol *This = nullptr;
  static inline std::vector<UINTN> Arguments;
  static EFI_STATUS EFIAPI Notify(ReentryNotifyProtocol *Self, UINTN A1, UINTN A2, UINTN A3, UINTN A4, UINTN A5) {
    Calls++;
    This = Self;
    Arguments = {A1, A2, A3, A4, A5};
    return EFI_DEVICE_ERROR;
  }
};

TEST_F(MainLoopTest, StartUpDisarmsTheWatchdogAndNotifiesReentryOnce) {
  ReentryNotify Reentry;
  ReentryNotify::Calls = 0;
  fw.Handles().Add(gReentryNotifyProtocolGuid, &Reentry.Table);
  Menu.Answers.Then(sim::MenuAnswer::Choose(SELECTION_CODE_SYSTEM_INFORMATION));
  EXPECT_EQ(RunPenlow(), EFI_SUCCESS);
  EXPECT_EQ(ReentryNotify::Calls, 1u);
  EXPECT_EQ(ReentryNotify::This, &Reentry.Table);
  EXPECT_EQ(ReentryNotify::Arguments, std::vector<UINTN>(5, 0));
  ASSERT_FALSE(fw.Record().Watchdog.empty());
  EXPECT_EQ(fw.Record().Watchdog.front().Timeout, 0u);
  EXPECT_EQ(Menu.Calls.size(), 2u);
}

// Without one of its two required protocols Penlow shows nothing, cleans up
// and lets its starter go on.
TEST_F(MainLoopTest, MissingRequiredProtocolEndsAtOnce) {
  for (sim::StandIn *Missing : std::initializer_list<sim::StandIn *>{&Access, &Menu}) {
    Access.Publish();
    Menu.Publish();
    Menu.Calls.clear();
    Missing->Withdraw();
    EXPECT_EQ(RunPenlow(), EFI_SUCCESS);
    EXPECT_TRUE(Menu.Calls.empty());
    EXPECT_EQ(HiiGetHiiHandles(&gPenlowFileGuid), nullptr);
  }
}

}  // namespace
}  // namespace penlowtest
