// The console hooks: PrepareMeConsoles with the USB keyboard port in ConIn
// and the update it arms for every console set-up (the engine's keyboard
// lock, the Serial-over-LAN terminal in ConIn, ConOut and ErrOut), over
// several boots, and SelectSolTextMode's event group and mode choice.
#include <memory>
#include <string>

#include "ConsoleModeEventGroup.h"
#include "DevicePathFromText.h"
#include "HookTableMachine.h"
#include "Protocol/ConsoleSetupTrigger.h"
#include "Protocol/SolActiveProtocol.h"
#include "TextConsole.h"
#include "UefiBootServicesTableLib.h"
#include "VendorVariables.h"

namespace tarviktest {
namespace {

using sim::DevicePathFromText;
using Bytes = std::vector<uint8_t>;

constexpr const char *kPs2 = "PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0303,0x0)";
constexpr const char *kUsbPort = "PciRoot(0x0)/Pci(0x14,0x0)/USB(0xA,0x0)";
constexpr const char *kPanel = "PciRoot(0x0)/Pci(0x2,0x0)/AcpiAdr(0x80010100)";
constexpr const char *kVt100Plus = "PciRoot(0x0)/Pci(0x16,0x3)/Uart(115200,8,N,1)/VenVt100Plus()";
constexpr const char *kPcAnsi = "PciRoot(0x0)/Pci(0x16,0x3)/Uart(115200,8,N,1)/VenPcAnsi()";

std::string Text(const char *A, const char *B) { return std::string(A) + "," + B; }

class MeConsoleHooksTest : public HookTableTest {
 protected:
  MeConsoleHooksTest() {
    SetVariable(u"ConIn", gEfiGlobalVariableGuid, DevicePathFromText(kPs2));
    SetVariable(u"ConOut", gEfiGlobalVariableGuid, DevicePathFromText(kPanel));
    SetVariable(u"ErrOut", gEfiGlobalVariableGuid, DevicePathFromText(kPanel));
  }

  // One boot as the boot manager runs it: Tarvik starts, the consoles are
  // prepared, then the platform sets them up.
  void Boot() {
    ForgetTarvik();
    StartWithHooks();
    ASSERT_EQ(Hooks().PrepareMeConsoles(), EFI_SUCCESS);
    SetUpConsoles();
  }
  void SetUpConsoles() { fw.Handles().Add(gConsoleSetupTriggerGuid, nullptr); }
  std::optional<Bytes> Get(const std::u16string &Name, const EFI_GUID &Guid = gEfiGlobalVariableGuid) {
    auto V = fw.Variables().Read(Name, Guid);
    return V ? std::optional<Bytes>(V->Data) : std::nullopt;
  }
  void EnableSol(bool On, bool Vt100Plus) {
    Amt.Set(sim::AmtQuery::SolRequested, On);
    SetMebxSetup(ME_BIOS_EXTENSION_SOL_ENABLE, 0);
    Bytes Options(sizeof(MeOptions), 0);
    Options[offsetof(MeOptions, SolTerminalVt100Plus)] = Vt100Plus ? 1 : 0;
    SetVariable(ME_OPTIONS_VARIABLE_NAME, gOqVariableGuid, Options);
  }
  size_t SolAnnouncements() { return fw.Handles().With(gSolActiveProtocolGuid).size(); }
};

TEST_F(MeConsoleHooksTest, TheUsbKeyboardPortGoesIntoConInAndTheUpdateWaitsForTheConsoleSetUp) {
  StartWithHooks();
  ASSERT_EQ(Hooks().PrepareMeConsoles(), EFI_SUCCESS);
  EXPECT_EQ(Get(u"ConIn"), DevicePathFromText(Text(kPs2, kUsbPort)));
  size_t Writes = fw.Record().VariableWrites.size();
  ASSERT_EQ(Writes, 1u);

  // Each set-up of the consoles takes the SOL terminal (PC-ANSI here, SOL
  // off) out of the three variables; ConIn keeps the keyboards.
  SetUpConsoles();
  for (size_t Round = 0; Round < 2; Round++) {
    std::vector<std::u16string> Written;
    for (size_t I = Writes; I < fw.Record().VariableWrites.size(); I++) {
      Written.push_back(fw.Record().VariableWrites[I].Name);
    }
    EXPECT_EQ(Written, (std::vector<std::u16string>{u"ConIn", u"ConOut", u"ErrOut"})) << Round;
    Writes = fw.Record().VariableWrites.size();
    SetUpConsoles();
  }
  EXPECT_EQ(Get(u"ConIn"), DevicePathFromText(Text(kPs2, kUsbPort)));
  EXPECT_EQ(Get(u"ConOut"), DevicePathFromText(kPanel));
  EXPECT_FALSE(Get(u"ConInModify", gKeyboardLockVariableGuid));
  EXPECT_EQ(SolAnnouncements(), 0u);
}

TEST_F(MeConsoleHooksTest, TheKeyboardLockEmptiesConInUntilABootFindsItLifted) {
  const Bytes Keyboards = DevicePathFromText(Text(kPs2, kUsbPort));
  Amt.Set(sim::AmtQuery::KeyboardLockRequested, true);
  Boot();
  EXPECT_FALSE(Get(u"ConIn")) << "no console input at all";
  EXPECT_EQ(Get(u"ConInBackup", gKeyboardLockVariableGuid), Keyboards);
  EXPECT_EQ(Get(u"ConInModify", gKeyboardLockVariableGuid), Bytes{0x01});

  // Still locked in the next boot, although PrepareMeConsoles put the USB
  // keyboard port back into ConIn before the set-up; the saved value is
  // still the user's, from before the lock.
  fw.NextBoot();
  Boot();
  EXPECT_FALSE(Get(u"ConIn")) << "no console input in a later locked boot either";
  EXPECT_EQ(Get(u"ConInBackup", gKeyboardLockVariableGuid), Keyboards);
  EXPECT_EQ(Get(u"ConInModify", gKeyboardLockVariableGuid), Bytes{0x01});

  // The first boot without the request puts ConIn back.
  fw.NextBoot();
  Amt.Set(sim::AmtQuery::KeyboardLockRequested, false);
  Boot();
  EXPECT_EQ(Get(u"ConIn"), Keyboards);
  EXPECT_FALSE(Get(u"ConInBackup", gKeyboardLockVariableGuid));
  EXPECT_FALSE(Get(u"ConInModify", gKeyboardLockVariableGuid));
}

TEST_F(MeConsoleHooksTest, TheSolTerminalGoesInWhileEnabledAndOnlyTheTerminalOfTheBootGoesOut) {
  EnableSol(true, true);
  Boot();
  EXPECT_EQ(Get(u"ConIn"), DevicePathFromText(Text(Text(kPs2, kUsbPort).c_str(), kVt100Plus)));
  EXPECT_EQ(Get(u"ConOut"), DevicePathFromText(Text(kPanel, kVt100Plus)));
  EXPECT_EQ(Get(u"ErrOut"), DevicePathFromText(Text(kPanel, kVt100Plus)));
  EXPECT_EQ(SolAnnouncements(), 1u);

  // Switched to PC-ANSI and off: the PC-ANSI path is taken out, the VT100+
  // path of the boot before stays.
  fw.NextBoot();
  EnableSol(false, false);
  Boot();
  EXPECT_EQ(Get(u"ConOut"), DevicePathFromText(Text(kPanel, kVt100Plus)));
  EXPECT_EQ(Get(u"ErrOut"), DevicePathFromText(Text(kPanel, kVt100Plus)));
  EXPECT_EQ(Get(u"ConIn"), DevicePathFromText(Text(Text(kPs2, kUsbPort).c_str(), kVt100Plus)));
  EXPECT_EQ(SolAnnouncements(), 0u);

  // A boot whose terminal is VT100+ again, SOL still off, takes it out.
  fw.NextBoot();
  EnableSol(false, true);
  Boot();
  EXPECT_EQ(Get(u"ConIn"), DevicePathFromText(Text(kPs2, kUsbPort)));
  EXPECT_EQ(Get(u"ConOut"), DevicePathFromText(kPanel));
  EXPECT_EQ(Get(u"ErrOut"), DevicePathFromText(kPanel));

  // And PC-ANSI on goes in.
  fw.NextBoot();
  EnableSol(true, false);
  Boot();
  EXPECT_EQ(Get(u"ConOut"), DevicePathFromText(Text(kPanel, kPcAnsi)));
}

// ---- SelectSolTextMode ----------------------------------------------------------

struct ModeCase {
  std::string Name;
  std::vector<sim::TextMode> Modes;
  INT32 Current;
  bool Sol;
  std::optional<UINTN> Set;  // the mode set, if any
};

VOID EFIAPI CountGroupSignal(EFI_EVENT, VOID *Context) { ++*static_cast<size_t *>(Context); }

TEST_F(MeConsoleHooksTest, TheSolModeIs80x24ElseTheLast80ColumnMode) {
  StartWithHooks();
  const std::vector<ModeCase> Cases = {
      {"80x25 and 100x31, 100x31 current", {{80, 25}, {100, 31}}, 1, true, 0},
      {"80x25 and 100x31, 80x25 current", {{80, 25}, {100, 31}}, 0, true, std::nullopt},
      {"80x24 among others", {{80, 25}, {80, 24}, {80, 50}}, 0, true, 1},
      {"the last of 80 columns", {{80, 50}, {80, 25}, {100, 31}}, 2, true, 1},
      {"80x24 first", {{80, 24}, {0, 0}, {80, 25}}, 2, true, 0},
      {"an unsupported mode is passed over", {{100, 31}, {0, 0}, {80, 50}}, 0, true, 2},
      {"no mode of 80 columns", {{100, 31}, {128, 40}}, 0, true, std::nullopt},
      {"SOL off", {{80, 25}, {80, 24}}, 0, false, std::nullopt},
  };
  // A member of the group, at a level below the signal's.
  size_t Signals = 0;
  EFI_EVENT Member = nullptr;
  ASSERT_EQ(gBS->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, CountGroupSignal, &Signals, &gConsoleModeEventGroupGuid,
                               &Member),
            EFI_SUCCESS);
  for (const ModeCase &C : Cases) {
    SCOPED_TRACE(C.Name);
    EnableSol(C.Sol, false);
    sim::TextOutput Console(fw, DevicePathFromText("PciRoot(0x0)/Pci(0x2,0x0)"), {.Modes = C.Modes});
    if (C.Current != 0) {
      ASSERT_EQ(Console.Protocol()->SetMode(Console.Protocol(), C.Current), EFI_SUCCESS);
    }
    size_t Calls = fw.Console().Calls().size();
    size_t SignalsBefore = Signals;
    Hooks().SelectSolTextMode();
    EXPECT_EQ(Signals, SignalsBefore + 1) << "every member has run by the return";
    std::vector<UINTN> Set;
    for (size_t I = Calls; I < fw.Console().Calls().size(); I++) {
      if (fw.Console().Calls()[I].What == sim::ConsoleCall::Mode) {
        Set.push_back(fw.Console().Calls()[I].A);
      }
    }
    EXPECT_EQ(Set, C.Set ? std::vector<UINTN>{*C.Set} : std::vector<UINTN>{});
  }
  gBS->CloseEvent(Member);
}

TEST_F(MeConsoleHooksTest, WithoutMeBootProtocolOrConsoleTheHooksChangeNothing) {
  EnableSol(true, true);
  StartWithHooks();
  ASSERT_EQ(Hooks().PrepareMeConsoles(), EFI_SUCCESS);
  VOID *Tarviks = nullptr;
  ASSERT_EQ(gBS->HandleProtocol(Image(), &gMeBootProtocolGuid, &Tarviks), EFI_SUCCESS);
  ASSERT_EQ(gBS->UninstallProtocolInterface(Image(), &gMeBootProtocolGuid, Tarviks), EFI_SUCCESS);
  size_t Writes = fw.Record().VariableWrites.size();
  SetUpConsoles();
  sim::TextOutput Console(fw, DevicePathFromText("PciRoot(0x0)/Pci(0x2,0x0)"), {.Modes = {{100, 31}, {80, 24}}});
  size_t Calls = fw.Console().Calls().size();
  Hooks().SelectSolTextMode();
  EXPECT_EQ(fw.Record().VariableWrites.size(), Writes);
  EXPECT_EQ(fw.Console().Calls().size(), Calls);
  EXPECT_EQ(SolAnnouncements(), 0u);
  // No console output at all: the group is still signalled, nothing else.
  size_t Signals = 0;
  EFI_EVENT Member = nullptr;
  ASSERT_EQ(gBS->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, CountGroupSignal, &Signals, &gConsoleModeEventGroupGuid,
                               &Member),
            EFI_SUCCESS);
  fw.SetConsoleOut(nullptr, nullptr);
  Hooks().SelectSolTextMode();
  EXPECT_EQ(Signals, 1u);
  gBS->CloseEvent(Member);
}

}  // namespace
}  // namespace tarviktest
