// The F4/F6 key notifications on every keyboard, registered by
// RegisterMeHotkeys (the hook the boot manager calls through BdsHookTable)
// and handled through MeBootProtocol's HandleHotkey.
#include "DevicePathFromText.h"
#include "Hotkeys.h"
#include "LinkedTarvik.h"
#include "Protocol/MebxReadyProtocol.h"
#include "TextConsole.h"

namespace tarviktest {
namespace {

class HotkeyRegistrationTest : public LinkedTarvikTest {
 protected:
  std::unique_ptr<sim::TextInput> Keyboard(const char *Path) {
    return std::make_unique<sim::TextInput>(fw, sim::DevicePathFromText(Path),
                                            sim::TextInput::Options{.WireAsConIn = false});
  }
  // Both keyboards are fixture members and so exist before the entry point runs; the ones the
  // tests name Later cover arrival after registration.
  std::unique_ptr<sim::TextInput> Ps2 = Keyboard("PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0303,0x0)");
  std::unique_ptr<sim::TextInput> Usb = Keyboard("PciRoot(0x0)/Pci(0x14,0x0)/USB(0x3,0x0)");
};

TEST_F(HotkeyRegistrationTest, EveryKeyboardGetsBothKeysAndTheFirstKeyTakenEndsHandling) {
  ASSERT_EQ(RunEntryPoint(), EFI_SUCCESS);
  // Both flags are set beforehand so that the F6 press below has something to clear.
  Policy.SetFlags(ME_POLICY_FLAG_MEBX_GRANTED | ME_POLICY_FLAG_CIRA_REQUEST);
  EFI_EVENT Event = RegisterMeHotkeys();
  EXPECT_NE(Event, nullptr);
  EXPECT_EQ(Ps2->Notifications(), 2u);
  EXPECT_EQ(Usb->Notifications(), 2u);

  // A keyboard connected later is handled when it arrives.
  auto Later = Keyboard("PciRoot(0x0)/Pci(0x14,0x0)/USB(0x4,0x0)");
  EXPECT_EQ(Later->Notifications(), 2u);
  EXPECT_EQ(Ps2->Notifications(), 2u) << "each keyboard once";

  Usb->Press(sim::Scan(SCAN_F6));
  EXPECT_EQ(Policy.Flags(), 0u) << "the MEBx request clears bits 11 and 3";
  // F4 is pressed on two other keyboards, so the check shows that the first key taken ends
  // handling for all of them, not just for its own.
  Later->Press(sim::Scan(SCAN_F4));
  Ps2->Press(sim::Scan(SCAN_F4));
  EXPECT_EQ(Policy.Flags(), 0u) << "one hotkey per boot";
  EXPECT_EQ(Usb->Queued(), 1u) << "the key still reaches the console";
}

TEST_F(HotkeyRegistrationTest, AKeyNotificationRunsTheGrantWhenMebxIsReady) {
  // The marker is the difference from the test above: with it present, F6 leads to one counted
  // access and leaves the granted flag set instead of clearing the flags.
  sim::MarkerStandIn MebxReady(fw, gMebxReadyProtocolGuid);
  ASSERT_EQ(RunEntryPoint(), EFI_SUCCESS);
  RegisterMeHotkeys();
  Ps2->Press(sim::Scan(SCAN_F6));
  EXPECT_EQ(Access.Count(true), 1u);
  EXPECT_EQ(Policy.Flags(), ME_POLICY_FLAG_MEBX_GRANTED);
}

TEST_F(HotkeyRegistrationTest, WithoutCiraOfferedOnlyF6IsRegistered) {
  ASSERT_EQ(RunEntryPoint(), EFI_SUCCESS);
  // Overrides the state left by the entry point; it must come before RegisterMeHotkeys, which
  // decides here which keys each keyboard gets.
  gMe.CiraOffered = FALSE;  // as for a caller during Tarvik's start-up
  RegisterMeHotkeys();
  EXPECT_EQ(Ps2->Notifications(), 1u);
  Ps2->Press(sim::Scan(SCAN_F4));
  EXPECT_EQ(Policy.Flags(), 0u);
  Ps2->Press(sim::Scan(SCAN_F6));
  EXPECT_TRUE(gMe.F6Handled);
}

TEST_F(HotkeyRegistrationTest, APendingEngineBootRequestRegistersNoKeys) {
  // The request is made before the entry point runs, and it must hold for keyboards that arrive
  // later too.
  Asf.RequestBoot(ASF_SPECIAL_COMMAND_FORCE_PXE);
  ASSERT_EQ(RunEntryPoint(), EFI_SUCCESS);
  RegisterMeHotkeys();
  auto Later = Keyboard("PciRoot(0x0)/Pci(0x14,0x0)/USB(0x4,0x0)");
  EXPECT_EQ(Ps2->Notifications(), 0u);
  EXPECT_EQ(Usb->Notifications(), 0u);
  EXPECT_EQ(Later->Notifications(), 0u);
}

TEST_F(HotkeyRegistrationTest, TheRequestIsAskedOfTheProtocolNotTheCachedRecord) {
  ASSERT_EQ(RunEntryPoint(), EFI_SUCCESS);  // fetched and cached: no request
  // Made after the entry point has stored its answer, so only a fresh query during registration
  // can see it.
  Asf.RequestBoot(ASF_SPECIAL_COMMAND_FORCE_HARD_DRIVE);
  RegisterMeHotkeys();
  EXPECT_EQ(Ps2->Notifications(), 0u);
}

TEST_F(HotkeyRegistrationTest, AKeyboardThatRefusesDoesNotStopTheOthers) {
  // Only the PS/2 keyboard refuses; the USB one must still receive both keys.
  Ps2->FailRegisterKeyNotify(EFI_OUT_OF_RESOURCES);
  ASSERT_EQ(RunEntryPoint(), EFI_SUCCESS);
  RegisterMeHotkeys();
  EXPECT_EQ(Ps2->Notifications(), 0u);
  EXPECT_EQ(Usb->Notifications(), 2u);
}

TEST_F(HotkeyRegistrationTest, AnEngineThatIsNotReadyListsNoKeys) {
  Me.MeMode = 2;
  ASSERT_EQ(RunEntryPoint(), EFI_SUCCESS);
  // An event is returned although no key was registered, and the later arrival below still
  // triggers registration.
  EXPECT_NE(RegisterMeHotkeys(), nullptr);
  EXPECT_EQ(Ps2->Notifications(), 0u);
  // Changing the mode registers nothing by itself; the next keyboard to arrive does it, for the
  // waiting keyboards as well.
  Me.MeMode = ME_MODE_NORMAL;
  auto Later = Keyboard("PciRoot(0x0)/Pci(0x14,0x0)/USB(0x4,0x0)");
  EXPECT_EQ(Later->Notifications(), 2u) << "a later keyboard finds the engine ready";
  EXPECT_EQ(Ps2->Notifications(), 2u) << "and the keyboards there from the start get their keys with it";
  EXPECT_EQ(Usb->Notifications(), 2u);
}

TEST_F(HotkeyRegistrationTest, HotkeyNotifyWithoutMeBootProtocolFails) {
  EFI_KEY_DATA F6{};
  F6.Key.ScanCode = SCAN_F6;
  // The entry point is deliberately not run, so the handler has no protocol to find and must
  // report that.
  EXPECT_EQ(HotkeyNotify(&F6), EFI_NOT_FOUND);
}

}  // namespace
}  // namespace tarviktest
