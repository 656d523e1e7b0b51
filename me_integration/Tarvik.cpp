// Tarvik, the management-engine boot driver.
#include "ImageEntry.h"
#include "ImageGuids.h"
#include "image/CallerId.h"
#include "legacy/LegacyOptions.h"

// Names this image to its copy of the boot manager library before anything
// runs: its status codes and display requests go out under Tarvik's caller
// identifier.
static EFI_STATUS TarvikConstructor(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  SetBootManagerCallerId(&gTarvikCallerGuid);
  return EFI_SUCCESS;
}

static EFI_STATUS EFIAPI TarvikEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  // Last, after the rest of the start-up: the option refresh and the boot
  // routine find the legacy operations from then on.
  RegisterLegacyBootOperations();
  return EFI_SUCCESS;
}

OQ_IMAGE_ENTRY(TarvikConstructor, TarvikEntry)
