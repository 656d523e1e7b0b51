// Penlow's application state: everything runs on one thread at
// TPL_APPLICATION, so the state is one module-global record; each loaded copy
// of Penlow has its own. The menu, the dispatcher and the extensions read and
// write it; the main flow (StartupMenu.h) owns its life.
#pragma once

#include "HiiPackages.h"
#include "Protocol/AccessCheckProtocol.h"
#include "Protocol/LoadedImage.h"
#include "Protocol/MenuDisplayProtocol.h"
#include "StartupMenuExtension.h"
#include "Uefi.h"

struct StartupMenuState {
  EFI_HII_HANDLE HiiHandle;  // Penlow's menu package list; NULL when it could not be registered
  StartupMenuExtension *Extensions[STARTUP_MENU_EXTENSION_COUNT];  // by lookup order; NULL: none found
  // The extension providers' package lists found so far (Extensions.h).
  struct {
    EFI_GUID Guid;
    EFI_HII_HANDLE Handle;
  } PackageLists[STARTUP_MENU_EXTENSION_COUNT];
  UINTN PackageListCount;
  AccessCheckProtocol *AccessCheck;
  MenuDisplayProtocol *MenuDisplay;
  EFI_LOADED_IMAGE_PROTOCOL *LoadedImage;  // Penlow's own; NULL when it could not be opened
  // Points at the code in Penlow's load options until the first selection
  // has been carried out; honoured once.
  const UINT16 *PreselectedCode;
  MenuEntry **Entries;  // MenuEntryList, MENU_ENTRY_LIST_SLOTS pointers
  UINT16 *HotKeys;      // HotKeyList, parallel to Entries
  UINTN EntryCount;
  CHAR16 *Title;     // pool text of the current display; NULL: the built-in title is shown
  UINT64 Selection;  // written by MenuDisplayProtocol; all ones before the first display
};

extern constinit StartupMenuState gStartupMenu;
