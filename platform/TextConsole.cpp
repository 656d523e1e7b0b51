#include "TextConsole.h"

#include "GraphicsText.h"
#include "Protocol/GraphicsOutput.h"
#include "Terminals.h"
#include "UefiBootServicesTableLib.h"

VOID ConsoleSize(UINTN *Columns, UINTN *Rows) {
  *Columns = 80;
  *Rows = 25;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Out = gST->ConOut;
  UINTN C, R;
  if (Out != NULL && Out->Mode != NULL && !EFI_ERROR(Out->QueryMode(Out, (UINTN)Out->Mode->Mode, &C, &R))) {
    *Columns = C;
    *Rows = R;
  }
}

namespace {

// Where the console's text goes. With a graphics output the platform draws
// the screen itself (GraphicsText.h) and writes the same text to the
// terminals directly: through the system table's ConOut the firmware's
// graphics console would draw it a second time, in its own stale layout.
// Without one, ConOut serves every device.
struct TextOutputs {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Text[MAX_TERMINALS];
  UINTN Count;
  BOOLEAN Graphics;
};

TextOutputs CurrentOutputs() {
  TextOutputs Outputs = {};
  Outputs.Graphics = GraphicsTextReady();
  if (!Outputs.Graphics) {
    Outputs.Text[Outputs.Count++] = gST->ConOut;
    return Outputs;
  }
  EFI_HANDLE Terminals[MAX_TERMINALS];
  UINTN Found = FindTerminals(Terminals, MAX_TERMINALS);
  for (UINTN Index = 0; Index < Found; Index++) {
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Out = NULL;
    if (!EFI_ERROR(gBS->HandleProtocol(Terminals[Index], &gEfiSimpleTextOutProtocolGuid, (VOID **)&Out)) &&
        Out != NULL) {
      Outputs.Text[Outputs.Count++] = Out;
    }
  }
  return Outputs;
}

}  // namespace

VOID ConsoleClear() {
  TextOutputs Outputs = CurrentOutputs();
  if (Outputs.Graphics) {
    // The graphics console's cursor, should it show one, is drawn over too.
    gST->ConOut->EnableCursor(gST->ConOut, FALSE);
    GraphicsTextClear();
  }
  for (UINTN Index = 0; Index < Outputs.Count; Index++) {
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Out = Outputs.Text[Index];
    Out->EnableCursor(Out, FALSE);
    Out->SetAttribute(Out, CONSOLE_NORMAL);
    Out->ClearScreen(Out);
  }
}

VOID ConsolePrintAt(UINTN Column, UINTN Row, UINTN Attribute, const CHAR16 *Text, UINTN Width) {
  UINTN Columns, Rows;
  ConsoleSize(&Columns, &Rows);
  // Nothing is written outside the grid. A terminal prints a text whose
  // position it refuses at wherever its cursor is, wraps a text at the end of
  // the row onto the next row (scrolling the screen from the last one), and
  // the graphics would run past the grid's edge.
  if (Column >= Columns || Row >= Rows) {
    return;
  }
  // Widths count cells: a wide character takes two.
  CHAR16 Line[256];
  UINTN Limit = sizeof(Line) / sizeof(Line[0]) - 1;
  UINTN Wanted = Width;
  if (Wanted == 0) {
    for (const CHAR16 *C = Text; C != NULL && *C != 0; C++) {
      Wanted += CharColumns(*C);
    }
  }
  if (Wanted > Columns - Column) {
    Wanted = Columns - Column;
  }
  UINTN Length = 0;
  UINTN Cells = 0;
  for (const CHAR16 *C = Text; C != NULL && *C != 0 && Length < Limit && Cells + CharColumns(*C) <= Wanted; C++) {
    Line[Length++] = *C;
    Cells += CharColumns(*C);
  }
  for (; Cells < Wanted && Length < Limit; Cells++) {
    Line[Length++] = u' ';
  }
  Line[Length] = 0;

  TextOutputs Outputs = CurrentOutputs();
  for (UINTN Index = 0; Index < Outputs.Count; Index++) {
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Out = Outputs.Text[Index];
    Out->SetAttribute(Out, Attribute);
    Out->SetCursorPosition(Out, Column, Row);
    Out->OutputString(Out, Line);
    Out->SetAttribute(Out, CONSOLE_NORMAL);
  }
  if (Outputs.Graphics) {
    GraphicsTextDraw(Columns, Rows, Column, Row, Attribute, Line);
  }
}

namespace {

// How long the rest of an escape sequence may take to arrive; a lone Esc
// key is taken as Esc after this.
constexpr UINTN ESCAPE_GAP_US = 150000;
constexpr UINTN POLL_US = 2000;

BOOLEAN NextChar(CHAR16 *C) {
  for (UINTN Waited = 0; Waited <= ESCAPE_GAP_US; Waited += POLL_US) {
    EFI_INPUT_KEY Key;
    if (!EFI_ERROR(gST->ConIn->ReadKeyStroke(gST->ConIn, &Key))) {
      *C = Key.UnicodeChar;
      return Key.ScanCode == SCAN_NULL;
    }
    gBS->Stall(POLL_US);
  }
  return FALSE;
}

// OVMF's serial terminal decodes the arrow keys but passes the function
// keys of xterm-like terminals on as Esc followed by plain characters:
// "O P" to "O S" for F1 to F4, "[ n ~" for the others (and "[ [ A" to
// "[ [ E" from the Linux console), and Home and End as "[ H", "[ F" or
// "[ n ~". The platform reads them back into the
// scan codes a PS/2 keyboard gives, so the hot keys work on the terminal too.
UINT16 FunctionKeyAfterEscape() {
  CHAR16 C;
  if (!NextChar(&C)) {
    return SCAN_ESC;
  }
  if (C == u'O') {
    return NextChar(&C) && C >= u'P' && C <= u'S' ? (UINT16)(SCAN_F1 + (C - u'P')) : SCAN_NULL;
  }
  if (C != u'[') {
    return SCAN_NULL;
  }
  if (!NextChar(&C)) {
    return SCAN_NULL;
  }
  if (C == u'[') {
    return NextChar(&C) && C >= u'A' && C <= u'E' ? (UINT16)(SCAN_F1 + (C - u'A')) : SCAN_NULL;
  }
  if (C == u'H' || C == u'F') {
    return C == u'H' ? SCAN_HOME : SCAN_END;
  }
  UINTN Number = 0;
  for (UINTN Digits = 0; C >= u'0' && C <= u'9' && Digits < 3; Digits++) {
    Number = Number * 10 + (C - u'0');
    if (!NextChar(&C)) {
      return SCAN_NULL;
    }
  }
  if (C != u'~') {
    return SCAN_NULL;
  }
  struct Code {
    UINTN Number;
    UINT16 Scan;
  };
  static constexpr Code Codes[] = {
    {1, SCAN_HOME}, {4, SCAN_END}, {7, SCAN_HOME}, {8, SCAN_END},
    {11, SCAN_F1}, {12, SCAN_F2}, {13, SCAN_F3}, {14, SCAN_F4}, {15, SCAN_F5}, {17, SCAN_F6},
    {18, SCAN_F7}, {19, SCAN_F8}, {20, SCAN_F9}, {21, SCAN_F10}, {23, SCAN_F11}, {24, SCAN_F12},
  };
  for (const Code &Entry : Codes) {
    if (Entry.Number == Number) {
      return Entry.Scan;
    }
  }
  return SCAN_NULL;
}

}  // namespace

EFI_INPUT_KEY ConsoleReadKey() {
  EFI_INPUT_KEY Key = {};
  for (;;) {
    UINTN Index;
    gBS->WaitForEvent(1, &gST->ConIn->WaitForKey, &Index);
    if (EFI_ERROR(gST->ConIn->ReadKeyStroke(gST->ConIn, &Key))) {
      continue;
    }
    if (Key.ScanCode == SCAN_ESC) {
      Key.ScanCode = FunctionKeyAfterEscape();
      if (Key.ScanCode == SCAN_NULL) {
        continue;  // a sequence this platform does not know
      }
    }
    return Key;
  }
}

EFI_GRAPHICS_OUTPUT_PROTOCOL *ConsoleGraphics() {
  EFI_GRAPHICS_OUTPUT_PROTOCOL *Gop = NULL;
  if (EFI_ERROR(gBS->HandleProtocol(gST->ConsoleOutHandle, &gEfiGraphicsOutputProtocolGuid, (VOID **)&Gop)) ||
      Gop == NULL || Gop->Mode == NULL) {
    return NULL;
  }
  return Gop;
}

BOOLEAN ConsoleGraphicsMode(UINT32 *Width, UINT32 *Height, UINT32 *Mode) {
  EFI_GRAPHICS_OUTPUT_PROTOCOL *Gop = ConsoleGraphics();
  if (Gop == NULL || Gop->Mode->Info == NULL) {
    return FALSE;
  }
  *Width = Gop->Mode->Info->HorizontalResolution;
  *Height = Gop->Mode->Info->VerticalResolution;
  *Mode = Gop->Mode->Mode;
  return TRUE;
}
