// MessageDialogProtocol on the text console: the title and the lines in a
// framed block, then a wait for one of the accepted keys (any key when the
// caller accepts none in particular).
#include "PlatformProtocols.h"
#include "Protocol/MessageDialogProtocol.h"
#include "TextConsole.h"
#include "Trace.h"

namespace {

// Lines beyond the sixteenth are neither drawn nor traced, and the call still succeeds.
constexpr UINTN DIALOG_MAX_LINES = 16;

// A key matches only when scan code and character both equal those of one list entry, so an entry
// for Enter needs a zero scan code beside the carriage return.
BOOLEAN Accepted(const EFI_INPUT_KEY &Key, const EFI_INPUT_KEY *AcceptedKeys, UINTN AcceptedKeyCount) {
  if (AcceptedKeys == NULL || AcceptedKeyCount == 0) {
    return TRUE;
  }
  for (UINTN Index = 0; Index < AcceptedKeyCount; Index++) {
    if (AcceptedKeys[Index].ScanCode == Key.ScanCode && AcceptedKeys[Index].UnicodeChar == Key.UnicodeChar) {
      return TRUE;
    }
  }
  return FALSE;
}

EFI_STATUS EFIAPI ShowDialog(CHAR16 *Title, CHAR16 **Lines, UINTN LineCount, EFI_INPUT_KEY *AcceptedKeys,
                             UINTN AcceptedKeyCount, BOOLEAN Option1, VOID *Context, EFI_INPUT_KEY *KeyPressed,
                             BOOLEAN Option2) {
  // A NULL Lines is fine with a zero count: the loop below then never reads it.
  if (LineCount > 0 && Lines == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  UINTN Shown = LineCount < DIALOG_MAX_LINES ? LineCount : DIALOG_MAX_LINES;
  UINTN Columns, Rows;
  ConsoleSize(&Columns, &Rows);
  // Centres the block with two rows to spare, since it draws Shown + 4 rows. With 25 rows and 3
  // lines, Top is (25 - 3 - 6) / 2 = 8 and the block fills rows 8 to 14. The comparison keeps the
  // unsigned subtraction from wrapping on a short screen.
  UINTN Top = Rows > Shown + 6 ? (Rows - Shown - 6) / 2 : 0;
  UINTN Width = Columns > 8 ? Columns - 8 : Columns;
  ConsolePrintAt(4, Top, CONSOLE_TITLE, u"", Width);
  ConsolePrintAt(4, Top + 1, CONSOLE_TITLE, Title, Width);
  ConsolePrintAt(4, Top + 2, CONSOLE_HIGHLIGHT, u"", Width);
  TraceLine Line("dialog");
  Line.Text("title", Title);
  for (UINTN Index = 0; Index < Shown; Index++) {
    ConsolePrintAt(4, Top + 3 + Index, CONSOLE_HIGHLIGHT, Lines[Index], Width);
    Line.Text("line", Lines[Index]);
  }
  ConsolePrintAt(4, Top + 3 + Shown, CONSOLE_HIGHLIGHT, u"", Width);
  // Emitted before the wait, so the dialog is traced even if no accepted key ever comes.
  Line.Emit();

  EFI_INPUT_KEY Key;
  do {
    Key = ConsoleReadKey();
  } while (!Accepted(Key, AcceptedKeys, AcceptedKeyCount));
  if (KeyPressed != NULL) {
    *KeyPressed = Key;
  }
  TraceLine Done("dialog-key");
  Done.Hex("scan", Key.ScanCode);
  Done.Hex("char", Key.UnicodeChar);
  Done.Emit();
  return EFI_SUCCESS;
}

constinit MessageDialogProtocol gMessageDialog = {ShowDialog};

}  // namespace

EFI_STATUS InstallMessageDialog() { return InstallOnNewHandle(&gMessageDialogProtocolGuid, &gMessageDialog); }
