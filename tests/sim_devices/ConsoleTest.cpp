// The console devices: text output with modes and a screen, keys with
// notifications and waits, graphics modes.
#include "GraphicsOutput.h"
#include "MemoryAllocationLib.h"
#include "PathNodes.h"
#include "SimTest.h"
#include "TextConsole.h"
#include "UefiBootServicesTableLib.h"

namespace {

// Exercises the simulated consoles through the system table and boot services, as a module would
// use them. Creating a text device normally wires it into gST, and graphics output joins the
// handle of the text output it is given. The test-side objects then show what the protocols hide:
// screen cells, queued keys and recorded calls. They also inject keys and failures, so a test
// typically prepares the device, calls the protocol and looks at the object again.
const EFI_GUID kConsole = {0xc0c0c0c0, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
const EFI_GUID kKeyboard = {0x4b4b4b4b, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};

// Makes a one-node vendor path. Tag is added to the GUID's last byte, so devices of one kind can
// have distinct paths: with Tag 1 the final 10 becomes 11.
std::vector<uint8_t> VenHw(const EFI_GUID &G, uint8_t Tag = 0) {
  EFI_GUID Copy = G;
  Copy.Data4[7] = uint8_t(Copy.Data4[7] + Tag);
  return sim::MakePath({sim::VendorHardwareNode(Copy)});
}

class ConsoleTest : public sim::SimTest {};

TEST_F(ConsoleTest, TextOutputKeepsModesScreenAndTheCapture) {
  // The {0, 0} entry is a mode that exists by number but is not supported. It still counts, so
  // MaxMode is 4 and the modes behind it keep their numbers.
  sim::TextOutput Out(fw, VenHw(kConsole), {.Modes = {{80, 25}, {0, 0}, {80, 24}, {100, 31}}});
  ASSERT_EQ(gST->ConOut, Out.Protocol());
  EXPECT_EQ(gST->ConsoleOutHandle, Out.Handle());
  auto *C = gST->ConOut;
  EXPECT_EQ(C->Mode->MaxMode, 4);
  struct Case {
    UINTN Mode;
    EFI_STATUS Status;
    UINTN Columns, Rows;
  };
  // Mode 4 is the first number past the end; it and the gap at 1 fail in the same way.
  const Case Cases[] = {{0, EFI_SUCCESS, 80, 25}, {1, EFI_UNSUPPORTED, 0, 0}, {2, EFI_SUCCESS, 80, 24},
                        {3, EFI_SUCCESS, 100, 31}, {4, EFI_UNSUPPORTED, 0, 0}};
  for (const Case &K : Cases) {
    UINTN Columns = 0, Rows = 0;
    EXPECT_EQ(C->QueryMode(C, K.Mode, &Columns, &Rows), K.Status) << K.Mode;
    // Folds both sizes into one number, 80 by 25 becoming 80025, so one check covers them. After a
    // failure both sides are 0 and the outputs are ignored.
    EXPECT_EQ(EFI_SUCCESS == K.Status ? Columns * 1000 + Rows : 0, K.Columns * 1000 + K.Rows) << K.Mode;
  }
  EXPECT_EQ(C->SetMode(C, 1), EFI_UNSUPPORTED);
  ASSERT_EQ(C->SetMode(C, 2), EFI_SUCCESS);
  EXPECT_EQ(C->Mode->Mode, 2);

  // Set before the text is printed, because a cell keeps the attribute in force when it was
  // written.
  C->SetAttribute(C, EFI_TEXT_ATTR(EFI_YELLOW, EFI_BLUE));
  C->OutputString(C, const_cast<CHAR16 *>(u"Startup Menu\r\n  F1"));
  EXPECT_EQ(Out.Row(0).substr(0, 12), u"Startup Menu");
  EXPECT_EQ(Out.Row(1).substr(0, 4), u"  F1");
  EXPECT_EQ(Out.AttributeAt(0, 0), EFI_TEXT_ATTR(EFI_YELLOW, EFI_BLUE));
  // The line break returned to column 0 of row 1, and the four characters "  F1" moved the cursor
  // on to 4.
  EXPECT_EQ(C->Mode->CursorColumn, 4);
  // Mode 2 has columns 0 to 79, so 80 is just outside.
  EXPECT_EQ(C->SetCursorPosition(C, 80, 0), EFI_UNSUPPORTED);
  ASSERT_EQ(C->SetCursorPosition(C, 78, 23), EFI_SUCCESS);
  C->OutputString(C, const_cast<CHAR16 *>(u"abc"));  // wraps at the end of the last row and scrolls
  // From column 78 the last row has room for 'a' and 'b'. The 'c' forces a scroll: "ab" moves up
  // to row 22, 'c' starts row 23, and what was row 1 becomes row 0.
  EXPECT_EQ(Out.Row(22).substr(78), u"ab");
  EXPECT_EQ(Out.Row(23)[0], u'c');
  EXPECT_EQ(Out.Row(0).substr(0, 4), u"  F1");
  C->ClearScreen(C);
  EXPECT_EQ(Out.Row(0), std::u16string(80, u' '));
  EXPECT_EQ(C->Mode->CursorRow, 0);

  // The boot's capture saw everything, in order.
  EXPECT_EQ(fw.Console().Utf8(), "Startup Menu\r\n  F1abc");
  std::vector<sim::ConsoleCall::Kind> Kinds;
  for (const auto &Call : fw.Console().Calls()) {
    Kinds.push_back(Call.What);
  }
  using K = sim::ConsoleCall;
  // Refused calls are captured too: the failed SetMode(1) and the failed cursor move each have an
  // entry beside the successful one. QueryMode leaves none.
  EXPECT_EQ(Kinds, (std::vector<K::Kind>{K::Mode, K::Mode, K::Attribute, K::Output, K::Cursor, K::Cursor, K::Output,
                                         K::Clear}));

  Out.FailOutput(EFI_DEVICE_ERROR);
  EXPECT_EQ(C->OutputString(C, const_cast<CHAR16 *>(u"x")), EFI_DEVICE_ERROR);

  // A new boot starts in mode 0 and is wired again.
  fw.NextBoot();
  EXPECT_EQ(gST->ConOut, Out.Protocol());
  EXPECT_EQ(Out.Mode().Mode, 0);
}

// Follows keys along three routes that share one keyboard: polling, waiting on the event, and
// registered notifications.
TEST_F(ConsoleTest, KeysAreReadWaitedForAndNotified) {
  sim::TextInput Keyboard(fw, VenHw(kKeyboard));
  ASSERT_EQ(gST->ConIn, Keyboard.Protocol());
  EFI_INPUT_KEY Key;
  EXPECT_EQ(gST->ConIn->ReadKeyStroke(gST->ConIn, &Key), EFI_NOT_READY);
  EXPECT_EQ(gBS->CheckEvent(gST->ConIn->WaitForKey), EFI_NOT_READY);
  Keyboard.Type(u"a");
  // Checking the event does not consume the key, which is still there for the read below.
  EXPECT_EQ(gBS->CheckEvent(gST->ConIn->WaitForKey), EFI_SUCCESS);
  ASSERT_EQ(gST->ConIn->ReadKeyStroke(gST->ConIn, &Key), EFI_SUCCESS);
  EXPECT_EQ(Key.UnicodeChar, u'a');

  // A key that comes while the module waits.
  Keyboard.PressWhenWaiting({sim::Scan(SCAN_F9)});
  UINTN Index = 9;
  EFI_EVENT Wait = gST->ConIn->WaitForKey;
  // The queue is empty at this point, so the wait can end only because the prepared key arrives
  // during it. Index changes from 9 to 0, the only event in the list.
  ASSERT_EQ(gBS->WaitForEvent(1, &Wait, &Index), EFI_SUCCESS);
  EXPECT_EQ(Index, 0u);
  EFI_KEY_DATA Data;
  auto *Ex = Keyboard.ProtocolEx();
  // The wait was on the simple protocol's event, yet the key is read through the extended one:
  // both serve the same keys.
  ASSERT_EQ(Ex->ReadKeyStrokeEx(Ex, &Data), EFI_SUCCESS);
  EXPECT_EQ(Data.Key.ScanCode, SCAN_F9);
  EXPECT_TRUE(Data.KeyState.KeyShiftState & EFI_SHIFT_STATE_VALID);

  // Notifications: a key with a valid shift state matches only that state.
  static std::vector<std::pair<UINT16, EFI_TPL>> Seen;
  Seen.clear();
  // RaiseTPL returns the level it was called at, which is how the callback learns its own TPL; the
  // level is restored at once. Seen is static, so the lambda needs no capture and converts to the
  // function pointer the protocol takes.
  auto Notify = [](EFI_KEY_DATA *K) EFIAPI -> EFI_STATUS {
    EFI_TPL Tpl = gBS->RaiseTPL(TPL_HIGH_LEVEL);
    gBS->RestoreTPL(Tpl);
    Seen.push_back({K->Key.ScanCode, Tpl});
    return EFI_SUCCESS;
  };
  // Without the valid bit the shift state is not compared, so F4 matches with any modifier.
  EFI_KEY_DATA AnyF4{{SCAN_F4, 0}, {0, 0}};
  EFI_KEY_DATA CtrlF6{{SCAN_F6, 0}, {EFI_SHIFT_STATE_VALID | EFI_LEFT_CONTROL_PRESSED, 0}};
  VOID *H1 = nullptr, *H2 = nullptr, *Again = nullptr;
  ASSERT_EQ(Ex->RegisterKeyNotify(Ex, &AnyF4, Notify, &H1), EFI_SUCCESS);
  ASSERT_EQ(Ex->RegisterKeyNotify(Ex, &CtrlF6, Notify, &H2), EFI_SUCCESS);
  // Registering the same key and function again must give the existing handle, not a second
  // registration.
  ASSERT_EQ(Ex->RegisterKeyNotify(Ex, &AnyF4, Notify, &Again), EFI_SUCCESS);
  EXPECT_EQ(Again, H1);
  // F4 with Shift matches the first registration. F6 without Control matches nothing, and Control
  // with F6 matches the second, so three presses give two notifications.
  Keyboard.Press({SCAN_F4, 0, EFI_LEFT_SHIFT_PRESSED, 0});
  Keyboard.Press(sim::Scan(SCAN_F6));
  Keyboard.Press({SCAN_F6, 0, EFI_LEFT_CONTROL_PRESSED, 0});
  EXPECT_EQ(Seen, (std::vector<std::pair<UINT16, EFI_TPL>>{{SCAN_F4, TPL_NOTIFY}, {SCAN_F6, TPL_NOTIFY}}));
  EXPECT_EQ(Keyboard.Queued(), 3u);  // notified keys are still read
  // One call removes the registration although it was requested twice, as both requests share a
  // handle. The second attempt therefore fails, and the next F4 adds nothing to Seen.
  ASSERT_EQ(Ex->UnregisterKeyNotify(Ex, H1), EFI_SUCCESS);
  EXPECT_EQ(Ex->UnregisterKeyNotify(Ex, H1), EFI_INVALID_PARAMETER);
  Keyboard.Press(sim::Scan(SCAN_F4));
  EXPECT_EQ(Seen.size(), 2u);

  Keyboard.FailRegisterKeyNotify(EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(Ex->RegisterKeyNotify(Ex, &AnyF4, Notify, &H1), EFI_OUT_OF_RESOURCES);
}

TEST_F(ConsoleTest, AKeyboardThatArrivesLaterIsSeenByProtocolNotify) {
  static int Arrivals;
  Arrivals = 0;
  EFI_EVENT Event = nullptr;
  // The event has to be registered before the keyboard is created, since the notification is for
  // protocols installed afterwards.
  ASSERT_EQ(gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, [](EFI_EVENT, VOID *) EFIAPI { Arrivals++; }, nullptr,
                             &Event),
            EFI_SUCCESS);
  VOID *Registration = nullptr;
  ASSERT_EQ(gBS->RegisterProtocolNotify(&gEfiSimpleTextInputExProtocolGuid, Event, &Registration), EFI_SUCCESS);
  // Left out of the system table, so ConIn stays null and the notification is the way to find it.
  sim::TextInput Usb(fw, VenHw(kKeyboard, 1), {.WireAsConIn = false});
  EXPECT_EQ(Arrivals, 1);
  EXPECT_EQ(gST->ConIn, nullptr);
  EFI_HANDLE Found = nullptr;
  UINTN Size = sizeof(Found);
  // The registration is the search key here: it returns a handle that has newly gained the
  // protocol.
  ASSERT_EQ(gBS->LocateHandle(ByRegisterNotify, nullptr, Registration, &Size, &Found), EFI_SUCCESS);
  EXPECT_EQ(Found, Usb.Handle());
  gBS->CloseEvent(Event);
}

TEST_F(ConsoleTest, GraphicsModesAreQueriedAndSetModeIsRecorded) {
  sim::TextOutput Out(fw, VenHw(kConsole));
  sim::GraphicsOutput Gop(fw, Out, {.Modes = {{640, 480}, {1024, 768}, {1920, 1080}, {1920, 1200}}});
  // Mode 3 is as wide as mode 2 but taller. With its query failing, the loop below has to carry on
  // without it.
  Gop.FailQueryOf(3);
  EFI_GRAPHICS_OUTPUT_PROTOCOL *G = nullptr;
  ASSERT_EQ(gBS->HandleProtocol(gST->ConsoleOutHandle, &gEfiGraphicsOutputProtocolGuid, (VOID **)&G), EFI_SUCCESS);
  UINT32 Best = 0, Width = 0;
  for (UINT32 M = 0; M < G->Mode->MaxMode; M++) {
    EFI_GRAPHICS_OUTPUT_MODE_INFORMATION *Info = nullptr;
    UINTN Size = 0;
    if (G->QueryMode(G, M, &Size, &Info) != EFI_SUCCESS) {
      // Nothing was returned for this mode, so there is nothing to compare or free.
      continue;
    }
    EXPECT_EQ(Size, sizeof(*Info));
    // Strictly greater, so the first of equally wide modes wins. Width goes from 640 to 1024 to
    // 1920, leaving Best at 2.
    if (Info->HorizontalResolution > Width) {
      Width = Info->HorizontalResolution;
      Best = M;
    }
    FreePool(Info);  // the caller's copy
  }
  EXPECT_EQ(Best, 2u);
  ASSERT_EQ(G->SetMode(G, Best), EFI_SUCCESS);
  // The refused call must leave the current mode's 1920 columns in place, and it is still recorded
  // as the second entry of SetModes().
  EXPECT_EQ(G->SetMode(G, 9), EFI_UNSUPPORTED);
  EXPECT_EQ(G->Mode->Info->HorizontalResolution, 1920u);
  // Four bytes per pixel: 1920 * 1080 * 4 = 8294400.
  EXPECT_EQ(G->Mode->FrameBufferSize, 1920u * 1080u * 4u);
  ASSERT_EQ(Gop.SetModes().size(), 2u);
  EXPECT_EQ(Gop.SetModes()[0].Mode, 2u);
  EXPECT_EQ(Gop.SetModes()[1].Status, EFI_UNSUPPORTED);
}

}  // namespace
