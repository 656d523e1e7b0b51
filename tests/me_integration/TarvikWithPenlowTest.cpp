// Tarvik and Penlow together, both as images on one machine, as on a board:
// the platform boot manager publishes its hook table, the DXE dispatcher
// starts Tarvik from the firmware volume, and the boot manager calls the
// hooks or starts Penlow from the volume with the selection code 0xF0.
// Penlow shows Tarvik's two entries with their texts from Tarvik's package
// list, and choosing one calls Tarvik back, which records the request in the
// management engine's policy flags.
#include "image/FvApplication.h"
#include "DevicePathFromText.h"
#include "Hobs.h"
#include "Markers.h"
#include "MeMessageStandIn.h"
#include "MePolicyStandIn.h"
#include "MeStateStandIns.h"
#include "Misc.h"
#include "PenlowFixture.h"
#include "Protocol/MebxReadyProtocol.h"
#include "PathBytes.h"
#include "SimulatedBootManager.h"
#include "Sweep.h"
#include "TarvikMachine.h"
#include "TextConsole.h"
#include "UefiBootServicesTableLib.h"

namespace tarviktest {
namespace {

const std::u16string kCiraText = u"Start Intel\u00AE CIRA (F4)";
const std::u16string kMebxText = u"ME Setup (F6)";

class TarvikWithPenlowTest : public penlowtest::PenlowTest {
 protected:
  TarvikWithPenlowTest() {
    Volume.AddImage(gPenlowFileGuid, fw.Images().ModuleBytes(OQ_PENLOW_MODULE), u"Penlow");
    Hobs.emplace(fw, sim::HobListBuilder()
                         .Guid(gMeInfoHobGuid, InfoHobData(kMeAvailable))
                         .Guid(gMePlatformHobGuid, PlatformHobData(kAllPlatformFlags))
                         .Build());
    sim::BindLibrary(fw);
  }

  // The DXE dispatcher's start of Tarvik; its records stay for the boot.
  void StartTarvik() {
    EFI_HANDLE Tarvik = LoadTarvikFromVolume(fw, Volume);
    ASSERT_NE(Tarvik, nullptr);
    ASSERT_EQ(gBS->StartImage(Tarvik, nullptr, nullptr), EFI_SUCCESS);
    ASSERT_NE(Record(gStartupMenuExtensionF4Guid), nullptr);
    ASSERT_NE(Record(gStartupMenuExtensionF6Guid), nullptr);
    KeepTarvikRecords(fw);
  }
  VOID *Record(EFI_GUID &Guid) {
    VOID *Interface = nullptr;
    return EFI_ERROR(gBS->LocateProtocol(&Guid, nullptr, &Interface)) ? nullptr : Interface;
  }
  EFI_STATUS ShowMenu() {
    UINT16 Code = SELECTION_CODE_SHOW_MENU;
    EFI_HANDLE Image = nullptr;
    return LaunchStartupMenu(&Code, &Image);
  }

  SimulatedBootManager Platform{fw};  // before Tarvik, which fills its table
  std::optional<sim::HobList> Hobs;
  sim::AmtStateStandIn Amt{fw};
  sim::AsfBootOptionsStandIn Asf{fw};
  sim::MeMessageStandIn Me{fw};
  sim::MePolicyStandIn Policy{fw, ME_POLICY_FLAG_MEBX_GRANTED};
  sim::TextInput Keyboard{fw, sim::DevicePathFromText("PciRoot(0x0)/Pci(0x14,0x0)/USB(0x3,0x0)"),
                          sim::TextInput::Options{.WireAsConIn = false}};
};

TEST_F(TarvikWithPenlowTest, PenlowShowsTarviksEntriesInEnglishAndTheirChoicesRecordTheRequests) {
  SetPlatformLang("de-DE");  // Tarvik's package has its texts in en-US only
  StartTarvik();

  Menu.Answers.Then(sim::MenuDisplayStandIn::ChooseText(kCiraText));
  ASSERT_EQ(ShowMenu(), EFI_SUCCESS);
  ASSERT_EQ(Menu.Calls.size(), 1u);
  const auto &Shown = Menu.Calls[0];
  auto Texts = Shown.Texts();
  auto Codes = PenlowMachine::Codes(Shown);
  auto F4 = std::find(Texts.begin(), Texts.end(), kCiraText);
  auto F6 = std::find(Texts.begin(), Texts.end(), kMebxText);
  ASSERT_NE(F4, Texts.end());
  ASSERT_NE(F6, Texts.end());
  size_t F4At = F4 - Texts.begin();
  size_t F6At = F6 - Texts.begin();
  EXPECT_EQ(Codes[F4At], 0xF4u);
  EXPECT_EQ(Codes[F6At], 0xF6u);
  EXPECT_EQ(Shown.HotKeys[F4At], SCAN_F4);
  EXPECT_EQ(Shown.HotKeys[F6At], SCAN_F6);
  // After F3, before the Boot Menu, F4 first.
  EXPECT_EQ(Codes[F4At - 1], 0xF3u);
  EXPECT_EQ(F6At, F4At + 1);
  EXPECT_EQ(Codes[F6At + 1], 0xF9u);
  EXPECT_EQ(Policy.Flags(), ME_POLICY_FLAG_CIRA_REQUEST) << "CIRA requested, the MEBx grant cleared";

  // The MEBx entry in a later start of Penlow; the MEBx is ready, the access
  // check allows it, so the request is granted at once.
  sim::MarkerStandIn MebxReady(fw, gMebxReadyProtocolGuid);
  Menu.Answers.Then(sim::MenuDisplayStandIn::ChooseText(kMebxText));
  ASSERT_EQ(ShowMenu(), EFI_SUCCESS);
  EXPECT_EQ(Menu.Calls.size(), 2u) << "ExitMenu 1: Penlow leaves after the callback";
  EXPECT_EQ(Policy.Flags(), ME_POLICY_FLAG_MEBX_GRANTED);
  EXPECT_EQ(Access.Count(true), 1u);
}

// ---- The boot manager calls the hooks ---------------------------------------------

TEST_F(TarvikWithPenlowTest, TheEngineAsksForTheMenuAndPenlowShowsItWithTarviksEntries) {
  Amt.Set(sim::AmtQuery::MenuRequested, true);
  StartTarvik();
  Menu.Answers.Then(sim::MenuDisplayStandIn::ChooseText(u"Continue Boot"));
  auto Seen = Platform.Run();
  EXPECT_TRUE(Seen.RequestAbsent);
  EXPECT_TRUE(Seen.MenuRequested);
  EXPECT_EQ(Seen.Requests, EFI_SUCCESS) << "Penlow returns when the user continues the boot";

  // Penlow came from the volume by its file GUID, with the code 0xF0.
  bool PenlowStarted = false;
  for (const auto &Start : fw.Record().Starts) {
    auto File = sim::FvFileOf(Start.DevicePath);
    if (File && sim::SameGuid(*File, gPenlowFileGuid)) {
      PenlowStarted = true;
      EXPECT_EQ(Start.LoadOptions, (std::vector<uint8_t>{0xF0, 0x00}));
    }
  }
  EXPECT_TRUE(PenlowStarted);
  ASSERT_EQ(Menu.Calls.size(), 1u) << "the menu at once";
  auto Texts = Menu.Calls[0].Texts();
  EXPECT_NE(std::find(Texts.begin(), Texts.end(), kCiraText), Texts.end());
  EXPECT_NE(std::find(Texts.begin(), Texts.end(), kMebxText), Texts.end());
  EXPECT_EQ(Menu.Calls[0].CodeOf(kMebxText), 0xF6u);
  EXPECT_EQ(Access.Count(false), 1u) << "the access check before Penlow";
}

TEST_F(TarvikWithPenlowTest, F6ArrivesThroughAKeyNotificationAndIsRecordedOnce) {
  sim::MarkerStandIn MebxReady(fw, gMebxReadyProtocolGuid);
  StartTarvik();
  Policy.SetFlags(ME_POLICY_FLAG_CIRA_REQUEST);
  auto Seen = Platform.Run();
  EXPECT_NE(Seen.Hotkeys, nullptr);
  EXPECT_EQ(Seen.Requests, EFI_SUCCESS) << "nothing asked";
  EXPECT_EQ(Menu.Calls.size(), 0u);
  ASSERT_EQ(Keyboard.Notifications(), 2u) << "F4 and F6";

  Keyboard.Press(sim::Scan(SCAN_F6));
  EXPECT_EQ(Policy.Flags(), ME_POLICY_FLAG_MEBX_GRANTED) << "requested, and granted by the access check";
  Keyboard.Press(sim::Scan(SCAN_F6));
  Keyboard.Press(sim::Scan(SCAN_F4));
  EXPECT_EQ(Policy.Flags(), ME_POLICY_FLAG_MEBX_GRANTED);
  EXPECT_EQ(Access.Count(true), 1u) << "one hotkey per boot";
  EXPECT_EQ(Keyboard.Queued(), 3u) << "the keys still reach the console";
}

}  // namespace
}  // namespace tarviktest
