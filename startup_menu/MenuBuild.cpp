/*
 * Builds the Startup Menu's entries and their hot keys, and supplies append functions that the
 * language menu uses too. HotKeys runs parallel to the entry list, with EntryCount as the index
 * into both, so a hot key is written just before the append that may advance the count.
 * BuildStartupMenu needs the extension records located beforehand and appends at the EntryCount it
 * finds, without resetting the list.
 */
#include "MenuBuild.h"

#include "BaseMemoryLib.h"
#include "Extensions.h"
#include "MemoryAllocationLib.h"
#include "OwnString.h"
#include "PcdLib.h"
#include "PlatformSettings.h"
#include "Protocol/SimpleTextIn.h"
#include "Protocol/StringProviderProtocol.h"
#include "ProviderString.h"
#include "SelectionCodes.h"
#include "SelectionDispatch.h"
#include "StartupMenuState.h"
#include "StartupMenuStrings.h"
#include "TextRecordList.h"

namespace {

constexpr UINT16 NO_HOT_KEY = 0;

// Both appends store the code once the text is in place.
template <class LookUp> EFI_STATUS AppendEntry(MenuEntry **List, UINTN *Count, UINT64 Code, LookUp Text) {
  MenuEntry *Entry = NULL;
  EFI_STATUS Status = AppendTextRecord(List, Count, MENU_ENTRY_LIST_CAPACITY, Text, &Entry);
  // Entry is relied on only after a successful append; a failed one leaves no record to store the
  // code in.
  if (!EFI_ERROR(Status)) {
    Entry->Code = Code;
  }
  return Status;
}

VOID AddOwnEntry(EFI_STRING_ID StringId, UINT16 Code, UINT16 HotKey) {
  // The hot key goes into the slot of the next entry before the append, so a
  // candidate that is left out hands its slot to the next one.
  gStartupMenu.HotKeys[gStartupMenu.EntryCount] = HotKey;
  AppendEntry(gStartupMenu.Entries, &gStartupMenu.EntryCount, Code, [&] { return GetOwnString(StringId); });
}

}  // namespace

EFI_STATUS AddMenuEntry(MenuEntry **List, UINTN *Count, EFI_STRING_ID StringId, UINT64 Code,
                        const EFI_GUID *PackageListGuid) {
  if (PackageListGuid == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  // A missing package list is treated as a missing text, so the entry is left out in the same way.
  return AppendEntry(List, Count, Code, [&]() -> CHAR16 * {
    EFI_HII_HANDLE PackageList = ExtensionPackageList(PackageListGuid);
    return PackageList == NULL ? NULL : GetStringWithFallback(PackageList, StringId);
  });
}

EFI_STATUS AddProviderMenuEntry(MenuEntry **List, UINTN *Count, UINT32 ProviderIndex, UINT64 Code) {
  return AppendEntry(List, Count, Code, [&] { return GetProviderString(ProviderIndex); });
}

// Works by capacity, so no count is needed, but List must have all its slots and the unused ones
// must be NULL.
VOID FreeMenuEntries(MenuEntry **List) { FreeTextRecords(List, MENU_ENTRY_LIST_CAPACITY); }

BOOLEAN StartupMenuNoSetup() {
  return LibPcdGetExBool(&gPcdStartupMenuTokenSpaceGuid, PCD_STARTUP_MENU_NO_SETUP_TOKEN);
}

VOID BuildStartupMenu() {
  // Hot keys of an earlier, longer menu must not outlive it: a renderer that
  // maps a key to an index would otherwise pick an empty slot.
  ZeroMem(gStartupMenu.HotKeys, sizeof(HotKeyList));

  // The order of the calls is the order of the list. If the system information entry has no text,
  // slot 1 first gets SCAN_F1 and then SCAN_F2 with the next entry.
  AddOwnEntry(STR_CONTINUE_BOOT, SELECTION_CODE_CONTINUE_BOOT, NO_HOT_KEY);
  AddOwnEntry(STR_SYSTEM_INFORMATION, SELECTION_CODE_SYSTEM_INFORMATION, SCAN_F1);
  AddOwnEntry(STR_SYSTEM_DIAGNOSTICS, SELECTION_CODE_SYSTEM_DIAGNOSTICS, SCAN_F2);
  AddOwnEntry(STR_OPTION_ROM_MANAGEMENT, SELECTION_CODE_OPTION_ROM_MANAGEMENT, SCAN_F3);

  for (UINTN Index = 0; Index < STARTUP_MENU_EXTENSION_COUNT; Index++) {
    const StartupMenuExtension *Record = gStartupMenu.Extensions[Index];
    if (Record == NULL) {
      // An absent record takes no slot, so the entries after it close up.
      continue;
    }
    gStartupMenu.HotKeys[gStartupMenu.EntryCount] = STARTUP_MENU_EXTENSION_SLOTS[Index].HotKey;
    AddMenuEntry(gStartupMenu.Entries, &gStartupMenu.EntryCount, Record->StringId,
                 STARTUP_MENU_EXTENSION_SLOTS[Index].SelectionCode, Record->PackageListGuid);
  }

  AddOwnEntry(STR_BOOT_MENU, SELECTION_CODE_BOOT_MENU, SCAN_F9);
  if (!StartupMenuNoSetup()) {
    AddOwnEntry(STR_BIOS_SETUP, SELECTION_CODE_BIOS_SETUP, SCAN_F10);
  }
  AddOwnEntry(STR_SYSTEM_RESTORE, SELECTION_CODE_SYSTEM_RESTORE, SCAN_F11);
  if (IsNetworkBootAvailable()) {
    AddOwnEntry(STR_NETWORK_BOOT, SELECTION_CODE_NETWORK_BOOT, SCAN_F12);
  }

  // Needed despite the clearing above: a network boot entry left out for want of text has put
  // SCAN_F12 into this slot, and the language entry would inherit it.
  gStartupMenu.HotKeys[gStartupMenu.EntryCount] = NO_HOT_KEY;
  AddProviderMenuEntry(gStartupMenu.Entries, &gStartupMenu.EntryCount, STRING_PROVIDER_LANGUAGE_ENTRY,
                       SELECTION_CODE_LANGUAGE);
  AddOwnEntry(STR_UPDATE_SYSTEM_BIOS, SELECTION_CODE_UPDATE_BIOS, NO_HOT_KEY);
}
