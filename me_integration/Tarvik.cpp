// Tarvik, the management-engine boot driver.
#include "ImageEntry.h"

static EFI_STATUS EFIAPI TarvikEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) { return EFI_SUCCESS; }

OQ_IMAGE_ENTRY(NULL, TarvikEntry)
