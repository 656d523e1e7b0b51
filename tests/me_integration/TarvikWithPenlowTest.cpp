// Tarvik and Penlow together, both as images on one machine, as on a board:
// the DXE dispatcher starts Tarvik, and later the boot manager starts Penlow
// from the firmware volume with the selection code 0xF0. Penlow shows
// Tarvik's two entries with their texts from Tarvik's package list, and
// choosing one calls Tarvik back, which records the request in the
// management engine's policy flags.
#include "image/FvApplication.h"
#include "Hobs.h"
#include "Markers.h"
#include "MeMessageStandIn.h"
#include "MePolicyStandIn.h"
#include "MeStateStandIns.h"
#include "Misc.h"
#include "PenlowFixture.h"
#include "Protocol/MebxReadyProtocol.h"
#include "Sweep.h"
#include "TarvikMachine.h"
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
    EFI_HANDLE Tarvik = fw.Images().LoadBytes(fw.Images().ModuleBytes(OQ_TARVIK_MODULE, EfiBootServicesCode));
    ASSERT_NE(Tarvik, nullptr);
    ASSERT_EQ(gBS->StartImage(Tarvik, nullptr, nullptr), EFI_SUCCESS);
    for (EFI_GUID *Guid : {&gStartupMenuExtensionF4Guid, &gStartupMenuExtensionF6Guid}) {
      VOID *Record = nullptr;
      ASSERT_EQ(gBS->LocateProtocol(Guid, nullptr, &Record), EFI_SUCCESS);
      fw.Pool().Keep(Record);
    }
  }
  EFI_STATUS ShowMenu() {
    UINT16 Code = SELECTION_CODE_SHOW_MENU;
    EFI_HANDLE Image = nullptr;
    return LaunchStartupMenu(&Code, &Image);
  }

  std::optional<sim::HobList> Hobs;
  sim::AmtStateStandIn Amt{fw};
  sim::AsfBootOptionsStandIn Asf{fw};
  sim::MeMessageStandIn Me{fw};
  sim::MePolicyStandIn Policy{fw, ME_POLICY_FLAG_MEBX_GRANTED};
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

}  // namespace
}  // namespace tarviktest
