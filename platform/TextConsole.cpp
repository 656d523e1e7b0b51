#include "TextConsole.h"

#include "BaseLib.h"
#include "Protocol/GraphicsOutput.h"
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

VOID ConsoleClear() {
  gST->ConOut->EnableCursor(gST->ConOut, FALSE);
  gST->ConOut->SetAttribute(gST->ConOut, CONSOLE_NORMAL);
  gST->ConOut->ClearScreen(gST->ConOut);
}

VOID ConsolePrintAt(UINTN Column, UINTN Row, UINTN Attribute, const CHAR16 *Text, UINTN Width) {
  CHAR16 Line[256];
  UINTN Limit = sizeof(Line) / sizeof(Line[0]) - 1;
  UINTN Length = Text != NULL ? StrLen(Text) : 0;
  UINTN Wanted = Width != 0 ? Width : Length;
  if (Wanted > Limit) {
    Wanted = Limit;
  }
  for (UINTN Index = 0; Index < Wanted; Index++) {
    Line[Index] = Index < Length ? Text[Index] : u' ';
  }
  Line[Wanted] = 0;
  gST->ConOut->SetAttribute(gST->ConOut, Attribute);
  gST->ConOut->SetCursorPosition(gST->ConOut, Column, Row);
  gST->ConOut->OutputString(gST->ConOut, Line);
  gST->ConOut->SetAttribute(gST->ConOut, CONSOLE_NORMAL);
}

EFI_INPUT_KEY ConsoleReadKey() {
  EFI_INPUT_KEY Key = {};
  for (;;) {
    UINTN Index;
    gBS->WaitForEvent(1, &gST->ConIn->WaitForKey, &Index);
    if (!EFI_ERROR(gST->ConIn->ReadKeyStroke(gST->ConIn, &Key))) {
      return Key;
    }
  }
}

BOOLEAN ConsoleGraphicsMode(UINT32 *Width, UINT32 *Height, UINT32 *Mode) {
  EFI_GRAPHICS_OUTPUT_PROTOCOL *Gop = NULL;
  if (EFI_ERROR(gBS->HandleProtocol(gST->ConsoleOutHandle, &gEfiGraphicsOutputProtocolGuid, (VOID **)&Gop)) ||
      Gop == NULL || Gop->Mode == NULL || Gop->Mode->Info == NULL) {
    return FALSE;
  }
  *Width = Gop->Mode->Info->HorizontalResolution;
  *Height = Gop->Mode->Info->VerticalResolution;
  *Mode = Gop->Mode->Mode;
  return TRUE;
}
