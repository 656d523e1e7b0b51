#include "BootManager.h"
#include "HiiLib.h"
#include "TextConsole.h"
#include "UefiBootServicesTableLib.h"

PlatformConsole::PlatformConsole(EFI_HANDLE BootDevice)
    : Terminals_(), TextMode_(gST->ConOut->Mode->Mode), GraphicsMode_(0), HadGraphics_(FALSE),
      Font_(NULL) {
  EFI_GRAPHICS_OUTPUT_PROTOCOL *Gop = ConsoleGraphics();
  if (Gop != NULL) {
    GraphicsMode_ = Gop->Mode->Mode;
    HadGraphics_ = TRUE;
  }
  // The terminal first: the splitter gives a terminal it takes its own text
  // mode, which the next line sets.
  SetTerminalType(&gEfiVTUTF8Guid, &Terminals_);
  // 80x25: a terminal window has at least that, and the platform's grid of
  // 640x475 pixels fits in every graphics mode the menu and the
  // applications select.
  gST->ConOut->SetMode(gST->ConOut, 0);
  Font_ = LoadPlatformFont(BootDevice);
}

VOID PlatformConsole::Restore() {
  if (Restored_) {
    return;
  }
  Restored_ = TRUE;
  if (Font_ != NULL) {
    HiiRemovePackages(Font_);
  }
  // The firmware's graphics console is laid out for the mode it found; the
  // firmware's own screens after the platform's need that mode back.
  EFI_GRAPHICS_OUTPUT_PROTOCOL *Gop = ConsoleGraphics();
  if (HadGraphics_ && Gop != NULL && Gop->Mode->Mode != GraphicsMode_) {
    Gop->SetMode(Gop, GraphicsMode_);
  }
  if (gST->ConOut->Mode->Mode != TextMode_) {
    gST->ConOut->SetMode(gST->ConOut, (UINTN)TextMode_);
  }
  RestoreTerminalTypes(&Terminals_);
}
