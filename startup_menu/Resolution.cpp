#include "Resolution.h"

#include "MemoryAllocationLib.h"
#include "Protocol/GraphicsOutput.h"
#include "UefiBootServicesTableLib.h"

namespace {

constexpr UINT32 MENU_WIDTH = 1024;
constexpr UINT32 MENU_HEIGHT = 768;

EFI_GRAPHICS_OUTPUT_PROTOCOL *ConsoleGraphics() {
  EFI_GRAPHICS_OUTPUT_PROTOCOL *Gop = NULL;
  if (gST->ConsoleOutHandle == NULL ||
      EFI_ERROR(gBS->HandleProtocol(gST->ConsoleOutHandle, &gEfiGraphicsOutputProtocolGuid, (VOID **)&Gop)) ||
      Gop == NULL || Gop->Mode == NULL) {
    return NULL;
  }
  return Gop;
}

// The driver's mode information must reach the resolution fields.
constexpr UINTN kMinModeInfoSize =
    offsetof(EFI_GRAPHICS_OUTPUT_MODE_INFORMATION, VerticalResolution) + sizeof(UINT32);

// Calls Visit(Mode, Info) for every mode whose query succeeds, until Visit
// returns FALSE. The mode-information buffers are released. A mode whose
// information is too short to hold its resolution is skipped like one
// whose query failed: the buffer is the driver's, only SizeOfInfo bytes of
// it are there.
template <class Visitor> VOID ForEachMode(EFI_GRAPHICS_OUTPUT_PROTOCOL *Gop, Visitor Visit) {
  for (UINT32 Mode = 0; Mode < Gop->Mode->MaxMode; Mode++) {
    EFI_GRAPHICS_OUTPUT_MODE_INFORMATION *Info = NULL;
    UINTN InfoSize = 0;
    if (EFI_ERROR(Gop->QueryMode(Gop, Mode, &InfoSize, &Info)) || Info == NULL) {
      continue;
    }
    if (InfoSize < kMinModeInfoSize) {
      FreePool(Info);
      continue;
    }
    BOOLEAN More = Visit(Mode, Info);
    FreePool(Info);
    if (!More) {
      return;
    }
  }
}

}  // namespace

VOID SetHighestResolution() {
  EFI_GRAPHICS_OUTPUT_PROTOCOL *Gop = ConsoleGraphics();
  if (Gop == NULL) {
    return;
  }
  UINT32 Best = 0;
  UINT32 BestWidth = 0;
  UINT32 BestHeight = 0;
  ForEachMode(Gop, [&](UINT32 Mode, const EFI_GRAPHICS_OUTPUT_MODE_INFORMATION *Info) {
    if (Info->HorizontalResolution > BestWidth ||
        (Info->HorizontalResolution == BestWidth && Info->VerticalResolution > BestHeight)) {
      Best = Mode;
      BestWidth = Info->HorizontalResolution;
      BestHeight = Info->VerticalResolution;
    }
    return TRUE;
  });
  Gop->SetMode(Gop, Best);
}

VOID SetMenuResolution() {
  EFI_GRAPHICS_OUTPUT_PROTOCOL *Gop = ConsoleGraphics();
  if (Gop == NULL) {
    return;
  }
  ForEachMode(Gop, [&](UINT32 Mode, const EFI_GRAPHICS_OUTPUT_MODE_INFORMATION *Info) {
    if (Info->HorizontalResolution == MENU_WIDTH && Info->VerticalResolution == MENU_HEIGHT) {
      Gop->SetMode(Gop, Mode);
      return FALSE;
    }
    return TRUE;
  });
}
