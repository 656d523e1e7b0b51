// The management engine's prompt on the boot screen: the texts that
// MeBootProtocol's GetPromptString hands out, shown for the scenario's time
// while the keys pressed meanwhile are read (and traced). Tarvik takes its
// hotkeys through its own key notifications on the console, which fire
// when a key arrives, whoever reads it; reading here keeps the keys from
// reaching the Startup Menu afterwards.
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

BOOLEAN ShowPromptTexts(MeBootProtocol *MeBoot) {
  BOOLEAN Shown = FALSE;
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
    gST->ConOut->OutputString(gST->ConOut, Text);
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
