// The memory-type-information update: the arithmetic as a table, then the
// update over a HOB list and a configuration table with the variable, the
// boot modes and the cold reset.
#include <cstring>

#include "BootExecutionSimTest.h"
#include "MemoryTypeHobs.h"
#include "PlatformSettings.h"
#include "PlatformVariables.h"
#include "Sweep.h"
#include "boot/MemoryTypeInformation.h"

using namespace oqtest;

namespace {

// The rows pin the rounding. Growth adds a quarter in integer division, so 120 gives 120 + 30 =
// 150 and 66 gives 66 + 16 = 82. The two-thirds test adds half of the current figure and compares
// the sum with the previous one. In the last row 0xFFFFFFF8 + 0x3FFFFFFE is 0x13FFFFFF6, of which
// 32 bits keep 0x3FFFFFF6.
TEST(MemoryTypePages, GrowKeepOrShrink) {
  struct {
    UINT32 Previous, Current;
    EFI_BOOT_MODE Mode;
    UINT32 Next;
  } Cases[] = {
      {100, 50, BOOT_WITH_FULL_CONFIGURATION, 100},  // below two thirds: kept in a normal boot
      {100, 50, BOOT_WITH_DEFAULT_SETTINGS, 62},     // and shrunk with default settings
      {100, 120, BOOT_WITH_FULL_CONFIGURATION, 150}, // grown by a quarter
      {100, 120, BOOT_WITH_DEFAULT_SETTINGS, 150},
      {100, 67, BOOT_WITH_FULL_CONFIGURATION, 100},  // 67 + 33 reaches it
      {100, 66, BOOT_WITH_DEFAULT_SETTINGS, 82},     // 66 + 33 does not
      {100, 100, BOOT_WITH_DEFAULT_SETTINGS, 100},
      {1, 2, BOOT_WITH_FULL_CONFIGURATION, 4},       // 2 becomes 4
      {2, 2, BOOT_WITH_FULL_CONFIGURATION, 4},
      {3, 0, BOOT_WITH_FULL_CONFIGURATION, 4},       // kept at 3, which becomes 4
      {3, 1, BOOT_WITH_DEFAULT_SETTINGS, 4},         // 1 becomes 4
      {4, 0, BOOT_WITH_DEFAULT_SETTINGS, 0},         // 0 stays 0
      {0, 0, BOOT_WITH_FULL_CONFIGURATION, 0},
      {0xFFFFFFF0, 0xFFFFFFF8, BOOT_WITH_FULL_CONFIGURATION, 0x3FFFFFF6},  // 32-bit wrap, as stored
  };
  for (auto &Case : Cases) {
    SCOPED_TRACE(testing::Message() << Case.Previous << " / " << Case.Current << " mode " << Case.Mode);
    EXPECT_EQ(NextMemoryTypePages(Case.Previous, Case.Current, Case.Mode), Case.Next);
  }
}

constexpr UINT32 kEnd = MEMORY_TYPE_INFORMATION_END;

// Tests seed the stored variable and the reset setting here, run the update, then look at the
// recorded writes.
class MemoryTypeInformationTest : public BootExecutionTest {
 protected:
  // Seeding must not count as a write: the first test presets the variable, leaves the record as
  // it is and still expects exactly one entry from Writes.
  void SetVariable(const Figures &F) {
    fw.Variables().Preset(MEMORY_TYPE_INFORMATION_VARIABLE_NAME, gMemoryTypeInformationGuid,
                          MEMORY_TYPE_INFORMATION_ATTRIBUTES, BytesOf(F));
  }
  // Filters by name alone, without comparing the GUID. The pointers lead into the firmware's
  // record, so use them before that record is cleared.
  std::vector<const sim::VariableWrite *> Writes() {
    std::vector<const sim::VariableWrite *> Out;
    for (const auto &W : fw.Record().VariableWrites) {
      if (W.Name == MEMORY_TYPE_INFORMATION_VARIABLE_NAME) {
        Out.push_back(&W);
      }
    }
    return Out;
  }
  void ResetOnChange(bool On) {
    Pcd.SetBoolEx(gPcdMemoryTypeTokenSpaceGuid, PCD_RESET_ON_MEMORY_TYPE_CHANGE_TOKEN, On);
  }
};

TEST_F(MemoryTypeInformationTest, ChangedFiguresAreStoredAndResetTheMachine) {
  // A type without this boot's figure and the record after the terminator
  // are stored as they were.
  const Figures Previous = {{EfiACPIReclaimMemory, 100}, {EfiRuntimeServicesData, 50},
                            {EfiBootServicesCode, 10},   {kEnd, 0},
                            {EfiLoaderData, 77}};
  // The order differs from the previous table on purpose: figures have to be paired by type, not
  // by position.
  Figures Current = {{EfiRuntimeServicesData, 50}, {EfiACPIReclaimMemory, 120}, {kEnd, 0}};
  MemoryTypeTables Tables(fw, BOOT_WITH_FULL_CONFIGURATION, Previous, &Current);
  SetVariable(Previous);
  ResetOnChange(true);

  // The reset comes back as part of the outcome, so the checks below still run after it.
  auto Outcome = fw.RunBoot([] { UpdateMemoryTypeInformation(); });

  Figures Expected = Previous;
  // 120 + 120 / 4 = 150. The runtime data figure was 50 in both boots and stays 50.
  Expected[0].NumberOfPages = 150;
  auto W = Writes();
  ASSERT_EQ(W.size(), 1u);
  EXPECT_EQ(W[0]->Data, BytesOf(Expected));
  EXPECT_EQ(W[0]->Attributes, EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS);
  // Fatal on failure, because the next line dereferences the reset record.
  ASSERT_TRUE(Outcome.WasReset());
  EXPECT_EQ(Outcome.Reset->Type, EfiResetCold);
}

TEST_F(MemoryTypeInformationTest, WhenTheVariableIsWrittenAndTheMachineReset) {
  enum Var { Missing, Present };
  struct {
    const char *Name;
    EFI_BOOT_MODE Mode;
    Var Stored;
    UINT32 Use;  // this boot's pages of the one type; the previous figure is 100
    bool ResetSetting;
    bool Written;
    // Compared only when Written is true; the 0 in the other rows is a filler.
    UINT32 Stores;
    bool Reset;
  } Cases[] = {
      {"unchanged, variable present", BOOT_WITH_FULL_CONFIGURATION, Present, 90, true, false, 0, false},
      {"unchanged, variable missing", BOOT_WITH_FULL_CONFIGURATION, Missing, 90, true, true, 100, false},
      {"changed, no reset asked for", BOOT_WITH_FULL_CONFIGURATION, Present, 120, false, true, 150, false},
      {"changed, variable missing", BOOT_WITH_FULL_CONFIGURATION, Missing, 120, true, true, 150, false},
      {"default settings always write, never reset", BOOT_WITH_DEFAULT_SETTINGS, Present, 90, true, true, 100,
       false},
      {"default settings shrink", BOOT_WITH_DEFAULT_SETTINGS, Present, 50, true, true, 62, false},
      {"normal boot keeps a figure little used", BOOT_WITH_FULL_CONFIGURATION, Present, 50, true, false, 0, false},
      {"recovery does nothing", BOOT_IN_RECOVERY_MODE, Missing, 120, true, false, 0, false},
  };
  for (auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const Figures Previous = {{EfiACPIMemoryNVS, 100}, {kEnd, 0}};
    Figures Current = {{EfiACPIMemoryNVS, Case.Use}, {kEnd, 0}};
    // Built anew for each row because the update changes the HOB in place: a 150 left by one row
    // would otherwise be the next row's previous figure.
    MemoryTypeTables Tables(fw, Case.Mode, Previous, &Current);
    // All rows share one firmware, so a variable stored by an earlier row has to go before Missing
    // is true.
    fw.Variables().Remove(MEMORY_TYPE_INFORMATION_VARIABLE_NAME, gMemoryTypeInformationGuid);
    if (Case.Stored == Present) {
      SetVariable(Previous);
    }
    ResetOnChange(Case.ResetSetting);
    // Drops the writes of earlier rows, which would otherwise be counted in this one.
    fw.Record().VariableWrites.clear();

    auto Outcome = fw.RunBoot([] { UpdateMemoryTypeInformation(); });

    auto W = Writes();
    // Guards the W[0] access below; a failure here also ends the remaining rows.
    ASSERT_EQ(W.size(), Case.Written ? 1u : 0u);
    if (Case.Written) {
      EXPECT_EQ(W[0]->Data, BytesOf({{EfiACPIMemoryNVS, Case.Stores}, {kEnd, 0}}));
    }
    EXPECT_EQ(Outcome.WasReset(), Case.Reset);
  }
}

TEST_F(MemoryTypeInformationTest, NothingWithoutEitherTable) {
  const Figures Previous = {{EfiACPIMemoryNVS, 100}, {kEnd, 0}};
  {
    // The block's end destroys the HOB list, which leaves the second half with this boot's figures
    // only.
    MemoryTypeTables Tables(fw, BOOT_WITH_FULL_CONFIGURATION, Previous, nullptr);
    UpdateMemoryTypeInformation();
  }
  // The HOB list went with its device; this boot's figures alone.
  Figures Current = {{EfiACPIMemoryNVS, 120}, {kEnd, 0}};
  fw.InstallConfigurationTable(gMemoryTypeInformationGuid, Current.data());
  // Binds the library again now that the HOB list is gone.
  sim::BindLibrary(fw);
  UpdateMemoryTypeInformation();
  // One check covers both calls, since the record is not cleared between them.
  EXPECT_TRUE(Writes().empty());
}

TEST_F(MemoryTypeInformationTest, FailedWriteIsReportedAndDoesNotReset) {
  const Figures Previous = {{EfiACPIMemoryNVS, 100}, {kEnd, 0}};
  Figures Current = {{EfiACPIMemoryNVS, 120}, {kEnd, 0}};
  MemoryTypeTables Tables(fw, BOOT_WITH_FULL_CONFIGURATION, Previous, &Current);
  // With the same growth from 100 to 120 and the reset setting on, the first test does reset, so
  // the failed write is what makes the difference here.
  SetVariable(Previous);
  ResetOnChange(true);
  fw.Variables().FailWritesTo(MEMORY_TYPE_INFORMATION_VARIABLE_NAME);
  auto Outcome = fw.RunBoot([] { UpdateMemoryTypeInformation(); });
  EXPECT_FALSE(Outcome.WasReset());
  EXPECT_EQ(CodesOf(fw), std::vector<Code>{kWriteError});
}

TEST_F(MemoryTypeInformationTest, TablesWithoutTerminatorAreNotOverrun) {
  // The HOB's size bounds the previous figures; this boot's table, which has
  // no size, is searched up to a fixed bound (ASan watches both).
  Figures Previous(7, {EfiACPIMemoryNVS, 100});
  Figures Current(256, {EfiMemoryMappedIO, 1});
  // The only matching type sits in the last of 256 records, so the search must reach index 255 to
  // find 120.
  Current.back() = {EfiACPIMemoryNVS, 120};
  MemoryTypeTables Tables(fw, BOOT_WITH_FULL_CONFIGURATION, Previous, &Current);
  UpdateMemoryTypeInformation();
  auto W = Writes();
  ASSERT_EQ(W.size(), 1u);
  // All seven records have the same type, and each one is raised to 150.
  EXPECT_EQ(W[0]->Data, BytesOf(Figures(7, {EfiACPIMemoryNVS, 150})));
  // Reads the HOB itself, showing that the figures were updated in place as well as stored.
  EXPECT_EQ(MemoryTypeTables::Previous(), Figures(7, {EfiACPIMemoryNVS, 150}));
}

}  // namespace
