// Tarvik, the management-engine boot driver.
#include "BdsHookTableFill.h"
#include "ImageEntry.h"
#include "ImageGuids.h"
#include "TarvikStartUp.h"
#include "image/CallerId.h"
#include "legacy/LegacyOptions.h"

// Runs after the library start-up and before the entry point proper. Names
// this image to its copy of the boot manager library first: its status codes
// and display requests go out under Tarvik's caller identifier. Then the
// platform boot manager's hook table is filled, and the library's legacy
// operations are bound, so the option refresh and the boot routine find them
// whenever a hook or MeBootProtocol runs them.
static EFI_STATUS TarvikConstructor(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  SetBootManagerCallerId(&gTarvikCallerGuid);
  FillBdsHookTable();
  RegisterLegacyBootOperations();
  return EFI_SUCCESS;
}

static EFI_STATUS EFIAPI TarvikEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  return TarvikEntryPoint(ImageHandle, SystemTable);
}

OQ_IMAGE_ENTRY(TarvikConstructor, TarvikEntry)
