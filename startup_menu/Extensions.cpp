/*
 * Collects the menu records that other drivers publish and remembers the package list handles of
 * their providers. LocateStartupMenuExtensions fills the slots in gStartupMenu that
 * FindStartupMenuExtension reads by selection code, so it has to run first. ExtensionPackageList
 * searches its cache before it asks the HII library.
 */
#include "Extensions.h"

#include "BaseMemoryLib.h"
#include "HiiLib.h"
#include "StartupMenuState.h"
#include "UefiBootServicesTableLib.h"

VOID LocateStartupMenuExtensions() {
  for (UINTN Index = 0; Index < STARTUP_MENU_EXTENSION_COUNT; Index++) {
    StartupMenuExtension *Record = NULL;
    if (EFI_ERROR(gBS->LocateProtocol(STARTUP_MENU_EXTENSION_SLOTS[Index].Guid, NULL, (VOID **)&Record))) {
      // A failed lookup must leave NULL in the slot, whatever it did to Record.
      Record = NULL;
    }
    gStartupMenu.Extensions[Index] = Record;
    if (Record != NULL) {
      // Called for its side effect of filling the cache; a list not found yet is no error here.
      ExtensionPackageList(Record->PackageListGuid);
    }
  }
}

EFI_HII_HANDLE ExtensionPackageList(const EFI_GUID *PackageListGuid) {
  if (PackageListGuid == NULL) {
    return NULL;
  }
  for (UINTN Index = 0; Index < gStartupMenu.PackageListCount; Index++) {
    if (CompareGuid(&gStartupMenu.PackageLists[Index].Guid, PackageListGuid)) {
      return gStartupMenu.PackageLists[Index].Handle;
    }
  }
  EFI_HII_HANDLE Handle = HiiFindPackageList(PackageListGuid);
  // Five records name at most five GUIDs; past that the lists are not kept.
  if (Handle != NULL && gStartupMenu.PackageListCount < ARRAY_SIZE(gStartupMenu.PackageLists)) {
    auto &Found = gStartupMenu.PackageLists[gStartupMenu.PackageListCount++];
    CopyGuid(&Found.Guid, PackageListGuid);
    Found.Handle = Handle;
  }
  return Handle;
}

StartupMenuExtension *FindStartupMenuExtension(UINT16 Code) {
  for (UINTN Index = 0; Index < STARTUP_MENU_EXTENSION_COUNT; Index++) {
    if (STARTUP_MENU_EXTENSION_SLOTS[Index].SelectionCode == Code) {
      return gStartupMenu.Extensions[Index];
    }
  }
  return NULL;
}
