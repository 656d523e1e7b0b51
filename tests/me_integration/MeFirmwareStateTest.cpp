// ReportMeFirmwareState over the engine's PCI function, read through the
// PCI Express window at 0xF80B0000 (or its status HOB while the function is
// hidden): the firmware-status values and the exact console output they
// give, the texts' lone carriage returns, and the production-mode power-off.
#include <string>

#include "DevicePathFromText.h"
#include "HookTableMachine.h"
#include "MePlatformStandIns.h"
#include "Sweep.h"
#include "TextConsole.h"

namespace tarviktest {
namespace {

const std::u16string kNotCommitted = u"WARNING!! - Machine is not in committed state!\r";
const std::u16string kSoftDisable =
    u"Soft Temporary Disable. To enable ME, check Active Management (AMT) option in F10 Setup\r";
const std::u16string kUnlockForbidden = u"ME Unlock is forbidden in production mode.\r";
const std::u16string kAssertedHdaSdo = u"Asserted HDA_SDO.\r";
const std::u16string kHdaSdo =
    u"HDA_SDO. To lock SPI, do global reset or remove AC & DC then boot after updating SPI.\r";
const std::u16string kHmrfpo =
    u"HMRFPO Enable MEI. To lock ME, do global reset or remove AC & DC then boot after updating ME.\r";

// Offset in the function's configuration space. In the memory window it lies at 0xF80B0000 + 0x40
// = 0xF80B0040, the address that the hidden-function test expects to stay unread.
constexpr UINT32 kFirmwareStatus = 0x40;

std::vector<uint8_t> StatusHob(UINT32 Status) {
  std::vector<uint8_t> Data(4);
  std::memcpy(Data.data(), &Status, 4);
  return Data;
}

// MeFunction belongs to this class, and Root is handed a pointer to it. The destructor body runs
// before the members are destroyed, so taking the function out there leaves Root with no pointer
// to a dead object.
class MeFirmwareStateTest : public HookTableTest {
 protected:
  MeFirmwareStateTest() { Root.AddFunction(0, 22, 0, &MeFunction); }
  ~MeFirmwareStateTest() override { Root.RemoveFunction(0, 22, 0); }

  // What one call prints, from the capture of every console.
  std::u16string Shown() {
    // The capture keeps growing over the calls of one test, so the length before the call marks
    // where its own output starts. EFI_NOT_FOUND is expected whatever is printed, also when
    // nothing is.
    size_t Before = fw.Console().Text().size();
    EXPECT_EQ(Hooks().ReportMeFirmwareState(), EFI_NOT_FOUND);
    return fw.Console().Text().substr(Before);
  }
  void SetStatus(UINT32 Status) { MeFunction.Set(kFirmwareStatus, 4, Status); }

  sim::PciConfig MeFunction = sim::PciConfig::Endpoint(0x8086, 0xA3BA, 0x07, 0x80);
};

struct StatusCase {
  UINT32 Status;
  std::u16string Shown;
};

TEST_F(MeFirmwareStateTest, EachStatusShowsItsTexts) {
  // The 0x00040010 row depends on this permission: without it the same status prints the
  // production-mode warning and powers the machine off, as the shutdown test below shows, and the
  // check for resets at the end would fail.
  sim::MeUnlockPolicyStandIn Unlock(fw);  // unlocking permitted
  StartWithHooks();
  // Bits 16 to 19 select the mode text. Bit 4 puts the not-committed warning ahead of it, except
  // in mode 4, where it picks between the two HDA_SDO texts. 0x00022014 has bit 4 set and still
  // prints nothing; the next three rows change bit 2, bit 12 or the mode, and the warning is back.
  // 0xFFF0FFEF sets every bit but bit 4 and the mode bits, and stays silent.
  const std::vector<StatusCase> Cases = {
      {0x00000000, u""},
      {0x00050000, kHmrfpo},
      {0x00050010, kNotCommitted + kHmrfpo},
      {0x00040010, kAssertedHdaSdo},
      {0x00040000, kHdaSdo},
      {0x00022014, u""},
      {0x00022010, kNotCommitted},
      {0x00023014, kNotCommitted},
      {0x00012014, kNotCommitted},
      {0x00030010, kNotCommitted + kSoftDisable},
      {0x00030000, kSoftDisable},
      {0x00060010, kNotCommitted},
      {0x00020000, u""},
      {0xFFF0FFEF, u""},
  };
  for (const StatusCase &C : Cases) {
    SCOPED_TRACE(C.Status);
    SetStatus(C.Status);
    EXPECT_EQ(sim::Utf8(Shown()), sim::Utf8(C.Shown));
  }
  EXPECT_TRUE(fw.Record().Resets.empty());
}

TEST_F(MeFirmwareStateTest, TheSecondTextStartsOverTheFirstOnItsLine) {
  // The 87 characters of the second text fit into 100 columns without wrapping and cover all 46 of
  // the first, so nothing of the warning stays visible and row 1 stays blank.
  sim::TextOutput Screen(fw, sim::DevicePathFromText("PciRoot(0x0)/Pci(0x2,0x0)"), {.Modes = {{100, 31}}});
  StartWithHooks();
  SetStatus(0x00030010);
  EXPECT_EQ(Hooks().ReportMeFirmwareState(), EFI_NOT_FOUND);
  // The closing carriage return fills no cell. It is cut from the expected row and shows up below
  // as the cursor at column 0, still on row 0.
  std::u16string Second = kSoftDisable.substr(0, kSoftDisable.size() - 1);
  EXPECT_EQ(Screen.Row(0), Second + std::u16string(100 - Second.size(), u' '));
  EXPECT_EQ(Screen.Row(1), std::u16string(100, u' '));
  EXPECT_EQ(Screen.Mode().CursorColumn, 0);
  EXPECT_EQ(Screen.Mode().CursorRow, 0);
}

TEST(MeFirmwareStateHiddenTest, AHiddenFunctionIsReadFromTheStatusHob) {
  struct HobCase {
    std::string Name;
    std::optional<std::vector<uint8_t>> Hob;
    std::u16string Shown;
  };
  const std::vector<HobCase> Cases = {
      {"no HOB", std::nullopt, u""},
      {"mode 5", StatusHob(0x00050000), kHmrfpo},
      // HOB lengths are whole 8-byte units, so only an empty HOB is too short.
      {"a HOB without data", std::vector<uint8_t>{}, u""},
  };
  for (const HobCase &C : Cases) {
    SCOPED_TRACE(C.Name);
    OnFreshMachine([&](sim::Firmware &Fw) {
      sim::BdsHookTableStandIn Bds(Fw);
      TarvikMachine M(Fw);  // nothing at 0:22.0: the device ID reads all ones
      M.SetHobs(InfoHobData(kMeAvailable), PlatformHobData(kAllPlatformFlags), C.Hob);
      ASSERT_EQ(M.StartTarvik(), EFI_SUCCESS);
      EXPECT_EQ(Bds.Table()->ReportMeFirmwareState(), EFI_NOT_FOUND);
      EXPECT_EQ(sim::Utf8(Fw.Console().Text()), sim::Utf8(C.Shown));
      // The device ID sits at offset 2. Its all-ones answer must be enough to turn to the HOB, so
      // the register at offset 0x40 is not read.
      EXPECT_EQ(Fw.Record().AccessesTo(sim::AccessKind::MmioRead, 0xF80B0002).size(), 1u);
      EXPECT_TRUE(Fw.Record().AccessesTo(sim::AccessKind::MmioRead, 0xF80B0040).empty());
    });
  }
}

// Production mode without the permission: the warning for 5 seconds, then
// the power goes off; on a machine without console output too.
TEST(MeFirmwareStateShutdownTest, ModeFourWithoutUnlockPermissionPowersOff) {
  enum class Policy { Absent, WithoutInterface, Refuses, AbsentWithoutConsole };
  for (Policy P : {Policy::Absent, Policy::WithoutInterface, Policy::Refuses, Policy::AbsentWithoutConsole}) {
    SCOPED_TRACE(int(P));
    OnFreshMachine([&](sim::Firmware &Fw) {
      sim::BdsHookTableStandIn Bds(Fw);
      TarvikMachine M(Fw);
      sim::PciConfig MeFunction = sim::PciConfig::Endpoint(0x8086, 0xA3BA, 0x07, 0x80);
      MeFunction.Set(kFirmwareStatus, 4, 0x00040010);
      M.Root.AddFunction(0, 22, 0, &MeFunction);
      std::optional<sim::MeUnlockPolicyStandIn> Unlock;
      if (P == Policy::Refuses) {
        Unlock.emplace(Fw);
        Unlock->Answers.Then(BOOLEAN(FALSE));
      } else if (P == Policy::WithoutInterface) {
        Fw.Handles().Add(gMeUnlockPolicyProtocolGuid, nullptr);
      }
      ASSERT_EQ(M.StartTarvik(), EFI_SUCCESS);
      // The console goes away only after the start, so the case tests the report without a
      // console, not the start without one.
      if (P == Policy::AbsentWithoutConsole) {
        Fw.SetConsoleOut(nullptr, nullptr);
      }
      uint64_t Start = Fw.Events().Now();
      auto Outcome = Fw.RunBoot([&] { Bds.Table()->ReportMeFirmwareState(); });
      ASSERT_TRUE(Outcome.WasReset());
      EXPECT_EQ(Outcome.Reset->Type, EfiResetShutdown);
      EXPECT_GE(Outcome.Reset->Time - Start, 50000000u) << "5 s in 100 ns units";
      EXPECT_EQ(sim::Utf8(Fw.Console().Text()),
                sim::Utf8(P == Policy::AbsentWithoutConsole ? u"" : kUnlockForbidden));
      if (Unlock) {
        EXPECT_EQ(Unlock->Calls.size(), 1u);
      }
      // MeFunction is declared after M and destroyed before it, so M's root has to let go of it
      // first.
      M.Root.RemoveFunction(0, 22, 0);
    });
  }
}

}  // namespace
}  // namespace tarviktest
