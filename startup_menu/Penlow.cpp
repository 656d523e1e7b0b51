// Penlow, the Startup Menu application.
#include "ImageEntry.h"

static EFI_STATUS EFIAPI PenlowEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) { return EFI_SUCCESS; }

OQ_IMAGE_ENTRY(NULL, PenlowEntry)
