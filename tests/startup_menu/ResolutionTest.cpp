// The two graphics-mode choices around the menu.
#include "Resolution.h"

#include "DevicePathFromText.h"
#include "GraphicsOutput.h"
#include "SimTest.h"
#include "TextConsole.h"

namespace penlowtest {
namespace {

// One display and what the two functions should do with it. A mode's number is its index in Modes,
// and an empty Highest or Menu means that no SetMode call is expected at all.
struct ResolutionCase {
  const char *Name;
  std::vector<sim::GraphicsMode> Modes;
  std::vector<UINT32> FailingQueries;
  std::vector<UINT32> Highest;  // SetMode calls of SetHighestResolution
  std::vector<UINT32> Menu;     // SetMode calls of SetMenuResolution
};
// GoogleTest finds this overload by its name and signature and prints the case's name in failure
// messages.
void PrintTo(const ResolutionCase &C, std::ostream *Os) { *Os << C.Name; }

class ResolutionTest : public sim::SimTest, public ::testing::WithParamInterface<ResolutionCase> {
 protected:
  // Kept in the fixture so that it outlives the GraphicsOutput each test body builds on it.
  sim::TextOutput Console{fw, sim::DevicePathFromText("PciRoot(0x0)/Pci(0x2,0x0)/AcpiAdr(0x80010100)")};
};

// Mode numbers of the SetMode calls recorded from index First on, in call order. Taking First just
// before a call separates its modes from those set earlier.
std::vector<UINT32> ModesSet(const sim::GraphicsOutput &Graphics, size_t First) {
  std::vector<UINT32> Out;
  for (size_t I = First; I < Graphics.SetModes().size(); I++) {
    Out.push_back(Graphics.SetModes()[I].Mode);
  }
  return Out;
}

// The menu choice runs after the highest one on the same output, so it starts from the mode the
// first call left. In CurrentIsHighest that is mode 0, and the menu then moves to mode 1.
TEST_P(ResolutionTest, PicksTheMode) {
  const auto &C = GetParam();
  sim::GraphicsOutput Graphics(fw, Console, {.Modes = C.Modes});
  for (UINT32 Mode : C.FailingQueries) {
    Graphics.FailQueryOf(Mode);
  }
  size_t First = Graphics.SetModes().size();
  SetHighestResolution();
  EXPECT_EQ(ModesSet(Graphics, First), C.Highest);
  First = Graphics.SetModes().size();
  SetMenuResolution();
  EXPECT_EQ(ModesSet(Graphics, First), C.Menu);
  // Every mode-information buffer went back to the pool (leak check).
}

// In WidthBeforeHeight, 2560x600 wins over 1920x1200 although it has fewer pixels. In
// FailedQueriesAreSkipped, modes 0 and 1 do not answer, so 1280x1024 is the highest and the menu
// takes mode 3 instead of the equal mode 0. Name becomes part of the test's name, so it must be
// unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Modes, ResolutionTest,
    ::testing::Values(
        ResolutionCase{"WidestThenTallest", {{1280, 1024}, {1920, 1080}, {1920, 1200}}, {}, {2}, {}},
        ResolutionCase{"WidthBeforeHeight", {{1920, 1200}, {2560, 600}, {1024, 768}}, {}, {1}, {2}},
        ResolutionCase{"LowestNumberAmongEqualSizes", {{800, 600}, {1920, 1080}, {1920, 1080}}, {}, {1}, {}},
        // The current mode is set again.
        ResolutionCase{"CurrentIsHighest", {{1920, 1080}, {1024, 768}}, {}, {0}, {1}},
        ResolutionCase{"FailedQueriesAreSkipped", {{1024, 768}, {4096, 2160}, {1280, 1024}, {1024, 768}}, {0, 1},
                       {2}, {3}},
        ResolutionCase{"FirstOfSeveralMenuModes", {{640, 480}, {1024, 768}, {1024, 768}}, {}, {1}, {1}},
        ResolutionCase{"NoModeAnswers", {{1024, 768}}, {0}, {0}, {}}),
    [](const ::testing::TestParamInfo<ResolutionCase> &Info) { return std::string(Info.param.Name); });

// A fixture of its own, with the text console but no GraphicsOutput on it.
class NoGraphicsTest : public sim::SimTest {
 protected:
  sim::TextOutput Console{fw, sim::DevicePathFromText("PciRoot(0x0)/Pci(0x2,0x0)/AcpiAdr(0x80010100)")};
};

TEST_F(NoGraphicsTest, ConsoleWithoutGraphicsOutputIsLeftAlone) {
  SetHighestResolution();
  SetMenuResolution();
  SUCCEED();  // nothing to call; the sanitizers and the leak check watch
}

}  // namespace
}  // namespace penlowtest
