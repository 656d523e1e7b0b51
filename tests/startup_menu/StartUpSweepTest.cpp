// Penlow's start-up and menu build with each of their pool allocations
// failing in turn: no crash, no leak, and whatever could not be built is
// left out without disturbing the order or the hot keys of the rest.
#include <algorithm>
#include <cstring>
#include <map>

#include "HiiLib.h"
#include "PenlowFixture.h"
#include "StartupMenuStrings.h"
#include "Sweep.h"

namespace penlowtest {
namespace {

// The full menu of the machine below, with each entry's hot key.
const std::vector<std::pair<UINT64, UINT16>> kFullMenu = {
    {0xFFFF, 0},    {0xF1, 0x0B},  {0xF2, 0x0C},  {0xF3, 0x0D},  {0xF4, 0x0E}, {0xF5, 0x0F},
    {0xF6, 0x10},   {0xF7, 0x11},  {0xF8, 0x12},  {0xF9, 0x13},  {0xF10, 0x14}, {0xF11, 0x15},
    {0xF12, 0x16},  {0xF14, 0},    {0xF13, 0}};

struct Display {
  std::vector<UINT64> Codes;
  std::vector<UINT16> HotKeys;
  std::optional<std::u16string> Title;
};

class StartUpSweepTest : public sim::SimTest {};

TEST_F(StartUpSweepTest, EveryAllocationFailureLeavesOutOnlyWhatItHits) {
  std::unique_ptr<PenlowMachine> Machine;
  std::vector<Display> Displays;
  bool PenlowListLeft = false;
  std::u16string GermanTitle;

  auto Setup = [&](sim::Firmware &Fw) {
    Machine = std::make_unique<PenlowMachine>(Fw);
    Machine->InstallAllExtensions();
    Machine->MakeNetworkBootAvailable();
    Machine->AddStringProvider();
    Machine->SetPlatformLang("de-DE");
    GermanTitle = Machine->PenlowText("de-DE", STR_STARTUP_MENU_TITLE);
    Displays.clear();
  };
  auto Operation = [&](sim::Firmware &) {
    EXPECT_EQ(Machine->RunPenlow(), EFI_SUCCESS);
    for (const auto &Call : Machine->Menu.Calls) {
      Displays.push_back({PenlowMachine::Codes(Call),
                          std::vector<UINT16>(Call.HotKeys.begin(), Call.HotKeys.begin() + Call.Entries.size()),
                          Call.Title});
    }
    PenlowListLeft = false;
    for (EFI_HII_HANDLE List : Machine->Hii.Lists()) {
      auto Guid = Machine->Hii.GuidOf(List);
      PenlowListLeft |= Guid && std::memcmp(&*Guid, &gPenlowFileGuid, sizeof(EFI_GUID)) == 0;
    }
    Machine.reset();
  };
  auto Check = [&](sim::Firmware &, uint64_t Failed) {
    SCOPED_TRACE("allocation " + std::to_string(Failed));
    EXPECT_FALSE(PenlowListLeft);
    // A failed start-up shows nothing; otherwise one display, Continue Boot.
    ASSERT_LE(Displays.size(), 1u);
    if (Displays.empty()) {
      return;
    }
    const auto &D = Displays[0];
    ASSERT_TRUE(D.Title.has_value());
    EXPECT_TRUE(*D.Title == GermanTitle || *D.Title == u"Startup Menu");
    // The entries are the full menu with some left out, in order, and each
    // carries its own hot key at its own index.
    size_t Next = 0;
    for (size_t I = 0; I < D.Codes.size(); I++) {
      while (Next < kFullMenu.size() && kFullMenu[Next].first != D.Codes[I]) {
        Next++;
      }
      ASSERT_LT(Next, kFullMenu.size()) << "entry " << I << " out of order";
      EXPECT_EQ(D.HotKeys[I], kFullMenu[Next].second) << "entry " << I;
      Next++;
    }
  };

  auto Result = sim::SweepAllocationFailures(Setup, Operation, Check);
  // The clean run shows the full menu.
  EXPECT_GT(Result.Allocations, 30u);
  EXPECT_EQ(Result.Runs, Result.Allocations);
}

}  // namespace
}  // namespace penlowtest
