// The management engine's prompt on the boot screen: the texts that
// MeBootProtocol's GetPromptString hands out, shown for the scenario's time
// while the keys pressed meanwhile are read (and traced). Tarvik takes its
// hotkeys through its own key notifications on the console, which fire
// when a key arrives, whoever reads it; reading here keeps the keys from
// reaching the Startup Menu afterwards.
#include "GraphicsText.h"
#include "Protocol/MeBootProtocol.h"
#include "TarvikBoot.h"
#include "TextConsole.h"
#include "Trace.h"
#include "UefiBootServicesTableLib.h"

namespace {

// GetPromptString is an enumerator of one text; a misbehaving one that
// never ends is cut off here.
constexpr UINTN kMaxPromptTexts = 8;
constexpr UINT64 k100nsPerSecond = 10000000;

// Where the next character of the prompt goes in the console's grid.
struct Cursor {
  UINTN Column;
  UINTN Row;
};

// Writes Text from the cursor on the way OutputString lays text out (a line
// feed moves a row down, a carriage return to the first column), but drawn
// by the platform in its centred grid. Lines past the grid's edge are cut
// off rather than scrolled: the prompt is a few short lines.
VOID PrintPromptText(const CHAR16 *Text, Cursor *At) {
  UINTN Columns, Rows;
  ConsoleSize(&Columns, &Rows);
  CHAR16 Line[128];
  UINTN Length = 0;
  for (const CHAR16 *C = Text;; C++) {
    BOOLEAN Break = *C == 0 || *C == u'\n' || *C == u'\r';
    if (!Break && Length + 1 < sizeof(Line) / sizeof(Line[0])) {
      Line[Length++] = *C;
      continue;
    }
    if (Length > 0 && At->Row < Rows && At->Column < Columns) {
      Line[Length] = 0;
      ConsolePrintAt(At->Column, At->Row, CONSOLE_NORMAL, Line, 0);
      for (UINTN Index = 0; Index < Length; Index++) {
        At->Column += CharColumns(Line[Index]);
      }
    }
    Length = 0;
    if (*C == 0) {
      return;
    }
    if (*C == u'\n') {
      At->Row++;
    } else if (*C == u'\r') {
      At->Column = 0;
    }
  }
}

BOOLEAN ShowPromptTexts(MeBootProtocol *MeBoot) {
  BOOLEAN Shown = FALSE;
  Cursor At = {0, 0};
  UINTN Index = 0;
  for (UINTN Count = 0; Count < kMaxPromptTexts; Count++) {
    CHAR16 *Text = NULL;
    EFI_STATUS Status = MeBoot->GetPromptString(&Index, &Text);
    TraceLine Line("me-prompt");
    Line.Status("status", Status);
    if (!EFI_ERROR(Status) && Text != NULL) {
      Line.Text("text", Text);
    }
    Line.Emit();
    if (EFI_ERROR(Status) || Text == NULL) {
      break;
    }
    if (!Shown) {
      ConsoleClear();
      Shown = TRUE;
    }
    PrintPromptText(Text, &At);
  }
  return Shown;
}

VOID ReadKeysFor(UINT32 Seconds) {
  EFI_EVENT Timer = NULL;
  if (EFI_ERROR(gBS->CreateEvent(EVT_TIMER, TPL_CALLBACK, NULL, NULL, &Timer))) {
    return;
  }
  if (!EFI_ERROR(gBS->SetTimer(Timer, TimerRelative, Seconds * k100nsPerSecond))) {
    EFI_EVENT Events[2] = {Timer, gST->ConIn->WaitForKey};
    for (;;) {
      UINTN Which = 0;
      if (EFI_ERROR(gBS->WaitForEvent(2, Events, &Which)) || Which == 0) {
        break;
      }
      EFI_INPUT_KEY Key = {};
      if (!EFI_ERROR(gST->ConIn->ReadKeyStroke(gST->ConIn, &Key))) {
        TraceLine Line("prompt-key");
        Line.Hex("scan", Key.ScanCode);
        Line.Hex("char", Key.UnicodeChar);
        Line.Emit();
      }
    }
  }
  gBS->CloseEvent(Timer);
}

}  // namespace

VOID ShowMePrompt(const Scenario *Settings, const BdsHookTable *Table) {
  // A boot request of the engine goes ahead without the prompt.
  if (MeBootRequestPresent(Table)) {
    return;
  }
  MeBootProtocol *MeBoot = NULL;
  if (EFI_ERROR(gBS->LocateProtocol(&gMeBootProtocolGuid, NULL, (VOID **)&MeBoot)) || MeBoot == NULL ||
      MeBoot->GetPromptString == NULL || !ShowPromptTexts(MeBoot)) {
    return;
  }
  ReadKeysFor(Settings->PromptSeconds);
  TraceLine Line("me-prompt-end");
  Line.Emit();
  ConsoleClear();
}
