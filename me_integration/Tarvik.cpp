// Tarvik, the management-engine boot driver.
#include "ImageEntry.h"
#include "LegacyOptions.h"

static EFI_STATUS EFIAPI TarvikEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  // Last, after the rest of the start-up: the option refresh and the boot
  // routine find the legacy operations from then on.
  RegisterLegacyBootOperations();
  return EFI_SUCCESS;
}

OQ_IMAGE_ENTRY(NULL, TarvikEntry)
