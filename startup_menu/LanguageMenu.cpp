/*
 * Shows a menu of languages and passes the user's choice on to the platform. ShowLanguageMenu
 * finds both protocols and allocates the lists before it displays anything, fills them through the
 * append helpers, and compares the selected code with the current language. It returns FALSE on
 * every path but one, a SetLanguage call that gives EFI_SUCCESS.
 */
#include "LanguageMenu.h"

#include "MemoryAllocationLib.h"
#include "MenuBuild.h"
#include "OwnString.h"
#include "PoolPtr.h"
#include "ProviderString.h"
#include "Protocol/LanguageSelectProtocol.h"
#include "Protocol/StringProviderProtocol.h"
#include "StartupMenuStrings.h"
#include "TextRecordList.h"
#include "UefiBootServicesTableLib.h"

namespace {

// The language menu's lists, released together whatever path the menu takes.
struct LanguageMenuLists {
  PoolPtr<MenuMessageLine *> Messages;
  PoolPtr<MenuEntry *> Entries;
  // The body runs before the members are destroyed, so the records are released while the arrays
  // pointing to them still exist.
  ~LanguageMenuLists() {
    if (Messages) {
      FreeTextRecords(Messages.get(), MENU_MESSAGE_LIST_CAPACITY);
    }
    if (Entries) {
      FreeMenuEntries(Entries.get());
    }
  }
};

}  // namespace

EFI_STATUS AddMessageLine(MenuMessageLine **List, UINTN *Count, EFI_STRING_ID StringId) {
  return AppendTextRecord(List, Count, MENU_MESSAGE_LIST_CAPACITY, [&] { return GetOwnString(StringId); });
}

BOOLEAN ShowLanguageMenu() {
  MenuDisplayProtocol *Display = NULL;
  if (EFI_ERROR(gBS->LocateProtocol(&gMenuDisplayProtocolGuid, NULL, (VOID **)&Display)) || Display == NULL ||
      Display->ShowMenu == NULL) {
    return FALSE;
  }

  LanguageMenuLists Lists;
  // Zeroed, because an append refuses an occupied slot and the cleanup is given the full capacity,
  // not the number of slots in use.
  Lists.Messages.reset((MenuMessageLine **)AllocateZeroPool(sizeof(MenuMessageList)));
  Lists.Entries.reset((MenuEntry **)AllocateZeroPool(sizeof(MenuEntryList)));
  if (!Lists.Messages || !Lists.Entries) {
    return FALSE;
  }

  LanguageSelectProtocol *Language = NULL;
  if (EFI_ERROR(gBS->LocateProtocol(&gLanguageSelectProtocolGuid, NULL, (VOID **)&Language)) ||
      Language == NULL) {
    return FALSE;
  }

  UINTN LineCount = 0;
  AddMessageLine(Lists.Messages.get(), &LineCount, STR_KEYBOARD_LAYOUT_NOTICE);
  AddMessageLine(Lists.Messages.get(), &LineCount, STR_LANGUAGE_MENU_SECOND_LINE);

  UINTN EntryCount = 0;
  // The code comes from the index, not from the position in the list, so an entry left out for
  // want of text does not shift the others: index 87 is code 2 in either case.
  for (UINT32 Index = STRING_PROVIDER_FIRST_LANGUAGE; Index <= STRING_PROVIDER_LAST_LANGUAGE; Index++) {
    AddProviderMenuEntry(Lists.Entries.get(), &EntryCount, Index, Index - STRING_PROVIDER_FIRST_LANGUAGE);
  }
  AddProviderMenuEntry(Lists.Entries.get(), &EntryCount, STRING_PROVIDER_FIFTEENTH_LANGUAGE,
                       STRING_PROVIDER_FIFTEENTH_LANGUAGE_CODE);

  PoolPtr<CHAR16> Title(GetProviderString(STRING_PROVIDER_LANGUAGE_ENTRY));

  // Unlike the Startup Menu, an aborted display is not repeated: it ends the
  // language menu without a change.
  UINT64 Selection = 0;
  EFI_STATUS Status = Display->ShowMenu(Title.get(), NULL, Lists.Messages.get(), Lists.Entries.get(), TRUE, TRUE,
                                        0, &Selection, FALSE, FALSE);
  if (Status != EFI_SUCCESS) {
    return FALSE;
  }

  // Stays 0 when GetLanguage is absent; choosing code 0 then counts as no change.
  UINT8 Current = 0;
  if (Language->GetLanguage != NULL) {
    Language->GetLanguage(&Current);
  }
  // The codes offered are 0 to 14, so the cast loses nothing of them.
  UINT8 Chosen = (UINT8)Selection;
  if (Chosen == Current || Language->SetLanguage == NULL) {
    return FALSE;
  }
  // Only a plain success counts as a change; a warning leaves the menu as it is.
  return Language->SetLanguage(Chosen, TRUE) == EFI_SUCCESS;
}
