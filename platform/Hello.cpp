// A small image of the project for the smoke test on real firmware: it
// prints a line on the console and powers the machine off.
#include "ImageEntry.h"
#include "Protocol/SimpleTextOut.h"
#include "UefiBootServicesTableLib.h"

static EFI_STATUS EFIAPI HelloEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  gST->ConOut->OutputString(gST->ConOut, const_cast<CHAR16 *>(u"OQ smoke: image started\r\n"));
  gRT->ResetSystem(EfiResetShutdown, EFI_SUCCESS, 0, NULL);
  return EFI_SUCCESS;
}

OQ_IMAGE_ENTRY(NULL, HelloEntry)
