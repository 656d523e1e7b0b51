// Penlow's application state and its main flow: start-up, the menu loop and
// the teardown. Everything runs on one thread at TPL_APPLICATION, so the state
// is one module-global record; each loaded copy of Penlow has its own.
#pragma once

#include "Uefi.h"
#include "Protocol/AccessCheckProtocol.h"
#include "Protocol/LoadedImage.h"
#include "Protocol/MenuDisplayProtocol.h"
#include "StartupMenuExtension.h"
#include "StringLookup.h"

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
  CHAR16 *Title;   // pool text of the current display; NULL: the built-in title is shown
  UINT64 Selection;  // written by MenuDisplayProtocol; all ones before the first display
};

extern constinit StartupMenuState gStartupMenu;

// Penlow's own text StringId (menu entries, title, language-menu lines),
// read through the handle of the package list Penlow registered: other
// package lists may carry Penlow's GUID too (the pre-boot authentication
// messages are registered under it and never removed). NULL without that
// package list or without the text.
CHAR16 *GetOwnString(EFI_STRING_ID StringId);

// The whole run of one start: start-up, menu loop, teardown. Always
// EFI_SUCCESS, so the image that started Penlow goes on booting.
EFI_STATUS StartupMenuEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);

// Start-up in its fixed order. FALSE when a required protocol is missing or
// the menu lists cannot be allocated; the caller then goes to the teardown.
BOOLEAN StartupMenuStart();

// Shows the menu and carries out selections until one leaves the menu.
VOID StartupMenuMain();

// Releases the lists and removes Penlow's package list. The extension records
// belong to their providers and are left alone.
VOID StartupMenuTeardown();
