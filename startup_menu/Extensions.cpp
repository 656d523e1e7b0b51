#include "Extensions.h"

#include "StartupMenuState.h"
#include "UefiBootServicesTableLib.h"

VOID LocateStartupMenuExtensions() {
  for (UINTN Index = 0; Index < STARTUP_MENU_EXTENSION_COUNT; Index++) {
    StartupMenuExtension *Record = NULL;
    if (EFI_ERROR(gBS->LocateProtocol(STARTUP_MENU_EXTENSION_SLOTS[Index].Guid, NULL, (VOID **)&Record))) {
      Record = NULL;
    }
    gStartupMenu.Extensions[Index] = Record;
  }
}

StartupMenuExtension *FindStartupMenuExtension(UINT16 Code) {
  for (UINTN Index = 0; Index < STARTUP_MENU_EXTENSION_COUNT; Index++) {
    if (STARTUP_MENU_EXTENSION_SLOTS[Index].SelectionCode == Code) {
      return gStartupMenu.Extensions[Index];
    }
  }
  return NULL;
}
