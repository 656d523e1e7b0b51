#include "boot/ConsoleClear.h"

#include "Protocol/SimpleTextOut.h"
#include "UefiBootServicesTableLib.h"

VOID ClearConsole() {
  // A headless system may run without a console.
  if (gST->ConOut != NULL) {
    gST->ConOut->ClearScreen(gST->ConOut);
  }
}
