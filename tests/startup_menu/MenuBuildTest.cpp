// Which entries the Startup Menu offers, in which order and with which hot
// keys, and the appends behind them.
#include "MenuBuild.h"

#include "CiraMebxStrings.h"
#include "HiiLib.h"

#include "MemoryAllocationLib.h"
#include "PenlowFixture.h"
#include "PlatformSettings.h"
#include "StartupMenuState.h"
#include "StartupMenuStrings.h"

namespace penlowtest {
namespace {

class MenuBuildTest : public PenlowTest {};

// Cuts the fixed-size hot key array to the number of entries shown, so an expected list needs one
// value per entry. Slots behind the entries are dropped here, and the default menu test checks
// those itself.
std::vector<UINT16> HotKeysOf(const sim::MenuDisplayCall &Call) {
  return std::vector<UINT16>(Call.HotKeys.begin(), Call.HotKeys.begin() + Call.Entries.size());
}

// Nothing is scripted here, so the fixture's fallback answer, Continue Boot, ends the run after
// one display. The size check is an ASSERT because indexing Calls[0] with no display recorded
// would be undefined.
TEST_F(MenuBuildTest, DefaultMenuHasEightEntriesInOrderWithTheirHotKeys) {
  EXPECT_EQ(RunPenlow(), EFI_SUCCESS);
  ASSERT_EQ(Menu.Calls.size(), 1u);
  const auto &Call = Menu.Calls[0];
  EXPECT_EQ(Call.Kind, sim::MenuKind::HotKeyMenu);
  EXPECT_EQ(Call.Texts(), (std::vector<std::u16string>{
                              u"Continue Boot", u"System Information (F1)", u"System Diagnostics (F2)",
                              u"3rd Party Option ROM Management (F3)", u"Boot Menu (F9)", u"BIOS Setup (F10)",
                              u"System Restore (F11)", u"Update System BIOS"}));
  EXPECT_EQ(Codes(Call), kDefaultCodes);
  // Hot keys are UEFI scan codes: F1 is 0x0B and the function keys count up from there, so F9 is
  // 0x0B + 8 = 0x13. Zero marks an entry without a key, here the first and the last.
  EXPECT_EQ(HotKeysOf(Call), (std::vector<UINT16>{0, 0x0B, 0x0C, 0x0D, 0x13, 0x14, 0x15, 0}));
  // Every slot behind the entries is empty.
  for (size_t Slot = Call.Entries.size(); Slot < Call.HotKeys.size(); Slot++) {
    EXPECT_EQ(Call.HotKeys[Slot], 0) << Slot;
  }
  // The fixed arguments of the display call.
  ASSERT_TRUE(Call.Title.has_value());
  EXPECT_EQ(*Call.Title, u"Startup Menu");
  EXPECT_EQ(Call.Reserved, nullptr);
  EXPECT_EQ(Call.MessageList, nullptr);
  EXPECT_EQ(Call.Option1, TRUE);
  EXPECT_EQ(Call.Option2, TRUE);
  EXPECT_EQ(Call.Option3, 0);
  EXPECT_EQ(Call.Option4, FALSE);
  EXPECT_EQ(Call.Option5, FALSE);
  // All 64 bits are set before the choice, which no entry code equals; Continue Boot's 0xFFFF
  // fills just the low 16 bits.
  EXPECT_EQ(Call.SelectionBefore, ~UINT64(0));
}

// The fifteen are the eight default entries, five extensions, network boot and Language. Each
// optional piece has to be in place before the run, since the menu is built inside RunPenlow.
TEST_F(MenuBuildTest, AllFifteenCandidatesFillTheListExactly) {
  InstallAllExtensions();
  MakeNetworkBootAvailable();
  AddStringProvider();
  // These checks run inside the display call, while gStartupMenu still describes the list on show.
  Menu.Answers.Then([](const sim::MenuDisplayCall &) {
    // The list is full: one more append is refused and leaves the spare
    // slot empty.
    EXPECT_EQ(gStartupMenu.EntryCount, MENU_ENTRY_LIST_CAPACITY);
    // The arguments are otherwise valid and Penlow's own package list is registered by now, so the
    // full list is what causes the refusal.
    EXPECT_EQ(AddMenuEntry(gStartupMenu.Entries, &gStartupMenu.EntryCount, STR_CONTINUE_BOOT, 1, &gPenlowFileGuid),
              EFI_OUT_OF_RESOURCES);
    EXPECT_EQ(gStartupMenu.Entries[MENU_ENTRY_LIST_CAPACITY], nullptr);
    return sim::MenuAnswer::Choose(SELECTION_CODE_CONTINUE_BOOT);
  });
  EXPECT_EQ(RunPenlow(), EFI_SUCCESS);
  ASSERT_EQ(Menu.Calls.size(), 1u);
  const auto &Call = Menu.Calls[0];
  // Codes do not simply rise: Language (0xF14) stands ahead of Update System BIOS (0xF13), which
  // stays last.
  EXPECT_EQ(Codes(Call), (std::vector<UINT64>{0xFFFF, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xF10,
                                              0xF11, 0xF12, 0xF14, 0xF13}));
  // The extensions take the keys F4 to F8, 0x0E to 0x12, between F3 and F9. Language and Update
  // System BIOS have none, hence the two zeros at the end.
  EXPECT_EQ(HotKeysOf(Call), (std::vector<UINT16>{0, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x14,
                                                  0x15, 0x16, 0, 0}));
  // Continue Boot and F1 to F3 fill indexes 0 to 3, so the first extension is at 4. Five
  // extensions and F9 to F11 fill 4 to 11, which puts network boot at 12.
  EXPECT_EQ(Call.Texts()[4], u"Extension F4");
  EXPECT_EQ(Call.Texts()[12], u"Network (PXE) Boot (F12)");
  EXPECT_EQ(Call.Texts()[13], u"Language");
}

TEST_F(MenuBuildTest, LeftOutEntryHandsItsSlotAndHotKeySlotToTheNext) {
  RegisterProviderPackage();
  // The F5 record names a string its package does not have.
  Extensions.push_back(std::make_unique<ExtensionRecord>(fw, 1, kProviderPackageGuid, 99));
  // Slots count from F4, so slot 2 is F6, and string 4 of the provider package is its text.
  Extensions.push_back(std::make_unique<ExtensionRecord>(fw, 2, kProviderPackageGuid, 4));
  EXPECT_EQ(RunPenlow(), EFI_SUCCESS);
  ASSERT_EQ(Menu.Calls.size(), 1u);
  const auto &Call = Menu.Calls[0];
  EXPECT_EQ(Codes(Call), (std::vector<UINT64>{0xFFFF, 0xF1, 0xF2, 0xF3, 0xF6, 0xF9, 0xF10, 0xF11, 0xF13}));
  EXPECT_EQ(Call.Texts()[4], u"Extension F6");
  // F6 moves up to index 4 but keeps its own key, 0x10. Had the refused F5 entry used up a hot key
  // slot, each later key would belong to the wrong entry.
  EXPECT_EQ(HotKeysOf(Call), (std::vector<UINT16>{0, 0x0B, 0x0C, 0x0D, 0x10, 0x13, 0x14, 0x15, 0}));
}

// Here slot 1 has no record at all, unlike the test above where it has one with an unusable text.
// Both must give the same list.
TEST_F(MenuBuildTest, OnlyTheF6RecordGivesOneEntryAfterF3) {
  RegisterProviderPackage();
  Extensions.push_back(std::make_unique<ExtensionRecord>(fw, 2, kProviderPackageGuid, 4));
  EXPECT_EQ(RunPenlow(), EFI_SUCCESS);
  ASSERT_EQ(Menu.Calls.size(), 1u);
  EXPECT_EQ(Codes(Menu.Calls[0]), (std::vector<UINT64>{0xFFFF, 0xF1, 0xF2, 0xF3, 0xF6, 0xF9, 0xF10, 0xF11, 0xF13}));
  EXPECT_EQ(Menu.Calls[0].HotKeyOf(0xF6), 0x10);
}

TEST_F(MenuBuildTest, TarviksEntriesReadInEnglishInEveryLanguage) {
  // Registers Tarvik's real string set under its caller GUID, so the records below resolve their
  // texts as they would with Tarvik present. A null handle would make the later removal and the
  // texts meaningless, hence the ASSERT.
  EFI_HII_HANDLE Tarvik = HiiAddPackages(&gTarvikCallerGuid, nullptr, gCiraMebxStrings, nullptr);
  ASSERT_NE(Tarvik, nullptr);
  Extensions.push_back(std::make_unique<ExtensionRecord>(fw, 0, gTarvikCallerGuid, 2));
  Extensions.push_back(std::make_unique<ExtensionRecord>(fw, 2, gTarvikCallerGuid, 3));
  // The French check on Penlow's own entry below proves that this setting took effect. Without it,
  // English provider texts could just as well come from an ignored language setting.
  SetPlatformLang("fr-FR");
  EXPECT_EQ(RunPenlow(), EFI_SUCCESS);
  ASSERT_EQ(Menu.Calls.size(), 1u);
  const auto Texts = Menu.Calls[0].Texts();
  EXPECT_EQ(Texts[4], u"Start Intel\u00AE CIRA (F4)");
  EXPECT_EQ(Texts[5], u"ME Setup (F6)");
  // Penlow's own entries are in French.
  EXPECT_EQ(Texts[1], PenlowText("fr-FR", STR_SYSTEM_INFORMATION));
  HiiRemovePackages(Tarvik);
}

// The providers' package lists are found once, at start-up, and the search
// stops at the first match: no menu build exports a package list, and the
// lists behind the provider's (Penlow's own among them) are never exported.
TEST_F(MenuBuildTest, MenuBuildsExportNoPackageList) {
  auto Other = sim::BuildPackageArray({sim::BuildStringPackage("en-US", {u"English", u"Other"})});
  const EFI_GUID OtherGuid = {0x0E5A1F3C, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
  // The order of the three registrations matters: this list lies ahead of Tarvik's and costs the
  // search one export.
  ASSERT_NE(HiiAddPackages(&OtherGuid, nullptr, Other.data(), nullptr), nullptr);
  EFI_HII_HANDLE Tarvik = HiiAddPackages(&gTarvikCallerGuid, nullptr, gCiraMebxStrings, nullptr);
  ASSERT_NE(Tarvik, nullptr);
  // A second list behind Tarvik's would cost a third export if the search ran on after its match.
  ASSERT_NE(HiiAddPackages(&OtherGuid, nullptr, Other.data(), nullptr), nullptr);
  Extensions.push_back(std::make_unique<ExtensionRecord>(fw, 0, gTarvikCallerGuid, 2));
  // Both records name the same GUID, yet the expected total stays at two, so the second record
  // must not bring exports of its own.
  Extensions.push_back(std::make_unique<ExtensionRecord>(fw, 2, gTarvikCallerGuid, 3));
  // The setting rebuilds the menu after every choice.
  SetNoSetup(TRUE);
  std::vector<unsigned> ExportsAtDisplay;
  auto Note = [&](UINT64 Code) {
    // Code is captured by value because Note's parameter is gone by the time the answer runs; the
    // counter and the vector outlive the run and can be captured by reference.
    return [&, Code](const sim::MenuDisplayCall &) {
      ExportsAtDisplay.push_back(Hii.Exports());
      return sim::MenuAnswer::Choose(Code);
    };
  };
  // The first choice leads back to a rebuilt menu and the second ends the run, giving one sample
  // of the export count per build.
  Menu.Answers.Then(Note(SELECTION_CODE_SYSTEM_INFORMATION)).Then(Note(SELECTION_CODE_CONTINUE_BOOT));
  // Taken after the test's own registrations, so the difference counts what Penlow's run exports.
  const unsigned Before = Hii.Exports();
  EXPECT_EQ(RunPenlow(), EFI_SUCCESS);
  ASSERT_EQ(Menu.Calls.size(), 2u);
  for (const auto &Call : Menu.Calls) {
    EXPECT_EQ(Call.Texts()[4], u"Start Intel\u00AE CIRA (F4)");
    EXPECT_EQ(Call.Texts()[5], u"ME Setup (F6)");
  }
  // Start-up exported the list ahead of Tarvik's and Tarvik's own; the menu
  // builds nothing.
  EXPECT_EQ(ExportsAtDisplay, (std::vector<unsigned>{Before + 2, Before + 2}));
  // Counts once more after the run, so leaving the menu adds no export either.
  EXPECT_EQ(Hii.Exports(), Before + 2);
  HiiRemovePackages(Tarvik);
}

// Both the code 0xF10 and its key 0x14 go, and F11 closes up behind F9 with its own key, 0x15.
TEST_F(MenuBuildTest, NoSetupSettingDropsBiosSetup) {
  SetNoSetup(TRUE);
  EXPECT_EQ(RunPenlow(), EFI_SUCCESS);
  ASSERT_EQ(Menu.Calls.size(), 1u);
  EXPECT_EQ(Codes(Menu.Calls[0]), (std::vector<UINT64>{0xFFFF, 0xF1, 0xF2, 0xF3, 0xF9, 0xF11, 0xF13}));
  EXPECT_EQ(HotKeysOf(Menu.Calls[0]), (std::vector<UINT16>{0, 0x0B, 0x0C, 0x0D, 0x13, 0x15, 0}));
}

// Network boot is offered only when OQ_BootOptions begins with exactly 1 and
// an option boots from the network.
struct NetworkCase {
  // Becomes the last part of the test's name, so it has to be unique and made of letters and
  // digits.
  const char *Name;
  // No value means the variable is never created, which is a different case from a stored 0.
  std::optional<UINT8> Switch;
  std::vector<uint8_t> OptionPath;  // empty: no boot option
  bool Offered;
};
// googletest finds this by argument lookup, so it must stay in the namespace of NetworkCase;
// failures then show the name instead of raw bytes.
void PrintTo(const NetworkCase &C, std::ostream *Os) { *Os << C.Name; }

class NetworkEntryTest : public PenlowTest, public ::testing::WithParamInterface<NetworkCase> {};

// Joins the nodes and closes the path with an end node. Even an empty list yields four bytes, so
// the case without a boot option uses an empty vector instead.
std::vector<uint8_t> PathOf(std::initializer_list<std::vector<uint8_t>> Nodes) {
  std::vector<uint8_t> Out;
  for (const auto &N : Nodes) {
    Out.insert(Out.end(), N.begin(), N.end());
  }
  const std::vector<uint8_t> End = {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4, 0};
  Out.insert(Out.end(), End.begin(), End.end());
  return Out;
}

// Builds one device path node: type, subtype, a 16-bit little-endian length that includes the
// 4-byte header, then the payload. The payload is zero-filled or cut to PayloadSize. The MAC node
// has 33 payload bytes, so its length is 37, stored as 0x25, 0x00.
std::vector<uint8_t> NodeOf(UINT8 Type, UINT8 SubType, size_t PayloadSize, std::vector<uint8_t> Payload = {}) {
  Payload.resize(PayloadSize, 0);
  std::vector<uint8_t> Out = {Type, SubType, uint8_t(4 + PayloadSize), uint8_t((4 + PayloadSize) >> 8)};
  Out.insert(Out.end(), Payload.begin(), Payload.end());
  return Out;
}

// The PCI payload is function first, then device: function 0 of device 0x1C.
const std::vector<uint8_t> kPci = NodeOf(HARDWARE_DEVICE_PATH, HW_PCI_DP, 2, {0, 0x1C});
const std::vector<uint8_t> kMac = NodeOf(MESSAGING_DEVICE_PATH, MSG_MAC_ADDR_DP, 33);
const std::vector<uint8_t> kIpv4 = NodeOf(MESSAGING_DEVICE_PATH, MSG_IPv4_DP, 23);
const std::vector<uint8_t> kIpv6 = NodeOf(MESSAGING_DEVICE_PATH, MSG_IPv6_DP, 56);
const std::vector<uint8_t> kSata = NodeOf(MESSAGING_DEVICE_PATH, MSG_SATA_DP, 6);
// Keeps just the low byte of DeviceType, so types must stay below 256. Type 6 gives the payload 6,
// 0, 0, 0, 0 and a node length of 9.
std::vector<uint8_t> BbsNode(UINT16 DeviceType) { return NodeOf(BBS_DEVICE_PATH, BBS_BBS_DP, 5, {uint8_t(DeviceType), 0}); }

TEST_P(NetworkEntryTest, OfferedWhenSwitchedOnAndANetworkOptionExists) {
  const auto &C = GetParam();
  if (C.Switch) {
    SetNetworkBootSwitch(*C.Switch);
  }
  // With an empty path neither the option nor BootOrder is created.
  if (!C.OptionPath.empty()) {
    AddBootOption(3, C.OptionPath);
  }
  EXPECT_EQ(RunPenlow(), EFI_SUCCESS);
  ASSERT_EQ(Menu.Calls.size(), 1u);
  // Looks the entry up by text, so a case does not depend on the rest of the menu.
  EXPECT_EQ(Menu.Calls[0].CodeOf(u"Network (PXE) Boot (F12)").has_value(), C.Offered);
  if (C.Offered) {
    EXPECT_EQ(Menu.Calls[0].HotKeyOf(0xF12), 0x16);
  }
}

// Cases come in pairs that differ in one thing. NoSwitchVariable uses the path UefiIpv4 shows to
// be accepted, so the absent variable must explain the refusal. LegacyDisk differs from
// LegacyNetworkSwitchOne in the device type alone, and a switch of 2 shows that nonzero is not
// enough.
INSTANTIATE_TEST_SUITE_P(
    Cases, NetworkEntryTest,
    ::testing::Values(NetworkCase{"LegacyNetworkSwitchOne", 1, PathOf({BbsNode(BBS_TYPE_EMBEDDED_NETWORK)}), true},
                      NetworkCase{"LegacyNetworkSwitchZero", 0, PathOf({BbsNode(BBS_TYPE_EMBEDDED_NETWORK)}), false},
                      NetworkCase{"LegacyNetworkSwitchTwo", 2, PathOf({BbsNode(BBS_TYPE_EMBEDDED_NETWORK)}), false},
                      NetworkCase{"NoSwitchVariable", std::nullopt, PathOf({kPci, kMac, kIpv4}), false},
                      NetworkCase{"UefiIpv4", 1, PathOf({kPci, kMac, kIpv4}), true},
                      NetworkCase{"UefiIpv6", 1, PathOf({kPci, kMac, kIpv6}), true},
                      // Only the last node before the end counts.
                      NetworkCase{"Ipv4NotLast", 1, PathOf({kPci, kIpv4, kSata}), false},
                      NetworkCase{"LegacyDisk", 1, PathOf({BbsNode(BBS_TYPE_HARDDRIVE)}), false},
                      NetworkCase{"NoOptions", 1, {}, false}),
    [](const ::testing::TestParamInfo<NetworkCase> &Info) { return std::string(Info.param.Name); });

// ---- The appends ------------------------------------------------------------------

class AddEntryTest : public PenlowTest {
 protected:
  // Starts with null in each slot, which the appends need to see as free and the cleanup as
  // nothing to release.
  MenuEntry *List[MENU_ENTRY_LIST_SLOTS] = {};
  UINTN Count = 0;
  // The entries are released before the base class tears down, as the fixture checks for leaks at
  // the end.
  void TearDown() override {
    FreeMenuEntries(List);
    PenlowTest::TearDown();
  }
};

// The calls share List and Count, so each refusal must leave slot 0 free for the next one. The
// successful append near the end confirms that the earlier ones left nothing behind.
TEST_F(AddEntryTest, RefusalsLeaveTheSlotEmpty) {
  // Penlow is not started here, so its strings are registered by hand; otherwise the text lookup
  // could fail first and hide the error a call is meant to show.
  EFI_HII_HANDLE Package = HiiAddPackages(&gPenlowFileGuid, nullptr, gStartupMenuStrings, nullptr);
  ASSERT_NE(Package, nullptr);
  EXPECT_EQ(AddMenuEntry(nullptr, &Count, STR_BOOT_MENU, 0xF9, &gPenlowFileGuid), EFI_INVALID_PARAMETER);
  EXPECT_EQ(AddMenuEntry(List, nullptr, STR_BOOT_MENU, 0xF9, &gPenlowFileGuid), EFI_INVALID_PARAMETER);
  EXPECT_EQ(AddMenuEntry(List, &Count, STR_BOOT_MENU, 0xF9, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(AddMenuEntry(List, &Count, 99, 0xF9, &gPenlowFileGuid), EFI_NOT_FOUND);
  EXPECT_EQ(List[0], nullptr);
  EXPECT_EQ(Count, 0u);

  // An occupied free slot is not overwritten (nor released).
  MenuEntry Foreign{};
  List[0] = &Foreign;
  EXPECT_EQ(AddMenuEntry(List, &Count, STR_BOOT_MENU, 0xF9, &gPenlowFileGuid), EFI_INVALID_PARAMETER);
  EXPECT_EQ(List[0], &Foreign);
  // Foreign lives on the stack, so it must leave the list before TearDown passes the list to
  // FreeMenuEntries. The next append also needs the slot free.
  List[0] = nullptr;

  // Fails the very next allocation: after 40 allocations, for example, number 41 is refused.
  fw.Pool().FailAt(fw.Pool().AllocationCount() + 1);
  EXPECT_EQ(AddMenuEntry(List, &Count, STR_BOOT_MENU, 0xF9, &gPenlowFileGuid), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(List[0], nullptr);

  ASSERT_EQ(AddMenuEntry(List, &Count, STR_BOOT_MENU, 0xF9, &gPenlowFileGuid), EFI_SUCCESS);
  EXPECT_EQ(Count, 1u);
  EXPECT_EQ(List[0]->Code, 0xF9u);
  EXPECT_EQ(std::u16string(List[0]->Text), u"Boot Menu (F9)");

  // Without a string provider the language entry has no text.
  EXPECT_EQ(AddProviderMenuEntry(List, &Count, STRING_PROVIDER_LANGUAGE_ENTRY, 0xF14), EFI_NOT_FOUND);
  EXPECT_EQ(List[1], nullptr);
  HiiRemovePackages(Package);
}

}  // namespace
}  // namespace penlowtest
