#include "StartupMenu.h"

#include "BaseMemoryLib.h"
#include "Extensions.h"
#include "HiiLib.h"
#include "ImageGuids.h"
#include "MemoryAllocationLib.h"
#include "MenuBuild.h"
#include "OwnString.h"
#include "Protocol/ReentryNotifyProtocol.h"
#include "ProviderString.h"
#include "Resolution.h"
#include "SelectionCodes.h"
#include "SelectionDispatch.h"
#include "StartupMenuStrings.h"
#include "UefiBootServicesTableLib.h"
#include "policy/VendorBootVariables.h"

constinit StartupMenuState gStartupMenu = {};

namespace {

// Shown when Penlow's own package cannot give the title.
constexpr CHAR16 BUILT_IN_TITLE[] = u"Startup Menu";

VOID NotifyReentry() {
  ReentryNotifyProtocol *Reentry = NULL;
  if (!EFI_ERROR(gBS->LocateProtocol(&gReentryNotifyProtocolGuid, NULL, (VOID **)&Reentry)) && Reentry != NULL &&
      Reentry->Notify != NULL) {
    Reentry->Notify(Reentry, 0, 0, 0, 0, 0);
  }
}

// The selection code in Penlow's load options, when a launcher gave one.
VOID TakePreselectedCode() {
  EFI_LOADED_IMAGE_PROTOCOL *Image = NULL;
  if (EFI_ERROR(gBS->HandleProtocol(gImageHandle, &gEfiLoadedImageProtocolGuid, (VOID **)&Image)) ||
      Image == NULL) {
    return;
  }
  gStartupMenu.LoadedImage = Image;
  if (Image->LoadOptions != NULL && Image->LoadOptionsSize >= sizeof(UINT16)) {
    gStartupMenu.PreselectedCode = (const UINT16 *)Image->LoadOptions;
  }
}

VOID FreeTitle() { FreePoolAndClear(&gStartupMenu.Title); }

// Shows the Startup Menu until something is chosen; the chosen code.
UINT16 ShowStartupMenu() {
  SetMenuResolution();
  // Fetched anew for every display: a language change shows at once.
  FreeTitle();
  gStartupMenu.Title = GetOwnString(STR_STARTUP_MENU_TITLE);
  CHAR16 *Title = gStartupMenu.Title != NULL ? gStartupMenu.Title : const_cast<CHAR16 *>(BUILT_IN_TITLE);

  MENU_DISPLAY_SHOW_HOT_KEY_MENU Show = gStartupMenu.MenuDisplay->ShowHotKeyMenu;
  const UINT64 Before = gStartupMenu.Selection;
  EFI_STATUS Status = EFI_NOT_FOUND;
  if (Show != NULL) {
    do {
      Status = Show(Title, NULL, NULL, gStartupMenu.Entries, gStartupMenu.HotKeys, TRUE, TRUE, 0,
                    &gStartupMenu.Selection, FALSE, FALSE);
    } while (Status == EFI_ABORTED);
  }
  // Whatever the display's result, the variable holds the choice; before the
  // first choice it holds all ones, Continue Boot. A display that fails
  // without writing a choice is Continue Boot in every pass: the variable
  // still holds the previous choice, and carrying that out again would start
  // an application (the firmware update, say) nobody chose, over and over
  // while the renderer keeps failing.
  if (EFI_ERROR(Status) && gStartupMenu.Selection == Before) {
    return SELECTION_CODE_CONTINUE_BOOT;
  }
  return (UINT16)gStartupMenu.Selection;
}

}  // namespace

BOOLEAN StartupMenuStart() {
  gStartupMenu = {};
  ResetStringProviderCache();

  LocateStartupMenuExtensions();
  NotifyReentry();
  gBS->SetWatchdogTimer(0, 0, 0, NULL);
  gStartupMenu.HiiHandle = HiiAddPackages(&gPenlowFileGuid, NULL, gStartupMenuStrings, NULL);
  TakePreselectedCode();

  if (EFI_ERROR(gBS->LocateProtocol(&gAccessCheckProtocolGuid, NULL, (VOID **)&gStartupMenu.AccessCheck)) ||
      gStartupMenu.AccessCheck == NULL) {
    gStartupMenu.AccessCheck = NULL;
    return FALSE;
  }
  if (EFI_ERROR(gBS->LocateProtocol(&gMenuDisplayProtocolGuid, NULL, (VOID **)&gStartupMenu.MenuDisplay)) ||
      gStartupMenu.MenuDisplay == NULL) {
    gStartupMenu.MenuDisplay = NULL;
    return FALSE;
  }
  gStartupMenu.Entries = (MenuEntry **)AllocateZeroPool(sizeof(MenuEntryList));
  gStartupMenu.HotKeys = (UINT16 *)AllocateZeroPool(sizeof(HotKeyList));
  if (gStartupMenu.Entries == NULL || gStartupMenu.HotKeys == NULL) {
    return FALSE;
  }
  gStartupMenu.Selection = ~(UINT64)0;
  return TRUE;
}

VOID StartupMenuMain() {
  BuildStartupMenu();
  for (;;) {
    UINT16 Code = SELECTION_CODE_SHOW_MENU;
    if (gStartupMenu.PreselectedCode != NULL) {
      CopyMem(&Code, gStartupMenu.PreselectedCode, sizeof(Code));
    }
    if (Code == SELECTION_CODE_SHOW_MENU) {
      // The pre-selected code is acted on by showing the menu; what the user
      // then chooses is not the launcher's code.
      gStartupMenu.PreselectedCode = NULL;
      Code = ShowStartupMenu();
    }

    BOOLEAN ExitMenu = FALSE;
    BOOLEAN RebuildMenu = FALSE;
    DispatchSelection(Code, &ExitMenu, &RebuildMenu);
    gStartupMenu.PreselectedCode = NULL;

    BOOLEAN NoSetup = StartupMenuNoSetup();
    if (!RebuildMenu && !NoSetup && !ExitMenu) {
      continue;
    }
    FreeMenuEntries(gStartupMenu.Entries);
    FreeTitle();
    if (ExitMenu) {
      return;
    }
    gStartupMenu.EntryCount = 0;
    BuildStartupMenu();
  }
}

VOID StartupMenuTeardown() {
  FreeMenuEntries(gStartupMenu.Entries);
  FreeTitle();
  FreePoolAndClear(&gStartupMenu.Entries);
  FreePoolAndClear(&gStartupMenu.HotKeys);
  gStartupMenu.EntryCount = 0;
  if (gStartupMenu.HiiHandle != NULL) {
    HiiRemovePackages(gStartupMenu.HiiHandle);
    gStartupMenu.HiiHandle = NULL;
  }
  // A boot that came back (System Restore, say) leaves the library's copies
  // of the vendor variables cached; an application's pool outlives it, so
  // they go with Penlow.
  ReleaseVendorBootPolicyState();
}

EFI_STATUS StartupMenuEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  if (StartupMenuStart()) {
    StartupMenuMain();
  }
  StartupMenuTeardown();
  return EFI_SUCCESS;
}
