// Penlow, the Startup Menu application.
#include "ImageEntry.h"
#include "ImageGuids.h"
#include "StartupMenu.h"
#include "image/CallerId.h"
#include "legacy/LegacyOptions.h"

// Names this image to its copy of the boot manager library before anything
// runs: status codes, the display bracket and the pre-boot authentication
// messages go out under Penlow's file GUID.
static EFI_STATUS PenlowConstructor(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  SetBootManagerCallerId(&gPenlowFileGuid);
  return EFI_SUCCESS;
}

static EFI_STATUS EFIAPI PenlowEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  // The recovery boot of an MBR target boots a legacy option through this
  // image's copy of the library.
  RegisterLegacyBootOperations();
  return StartupMenuEntry(ImageHandle, SystemTable);
}

OQ_IMAGE_ENTRY(PenlowConstructor, PenlowEntry)
