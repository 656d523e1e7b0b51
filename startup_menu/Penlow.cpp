// Penlow, the Startup Menu application.
#include "ImageEntry.h"
#include "StartupMenu.h"

static EFI_STATUS EFIAPI PenlowEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  return StartupMenuEntry(ImageHandle, SystemTable);
}

OQ_IMAGE_ENTRY(NULL, PenlowEntry)
