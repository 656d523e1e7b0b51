// Options other firmware components flagged as theirs to renew: put back or
// taken out of BootOrder when no device found matches them any more.
#include "enumeration/OptionRefresh.h"

#include "BaseLib.h"
#include "options/BbsOption.h"
#include "options/BootVariables.h"
#include "legacy/LegacyRefreshPasses.h"

namespace {

// An option that took a flagged option's place over a device (bit 2 beside
// bit 0) has the path it took the device over with, which no device found
// describes; putting the flagged option's copy back over it would lose it.
// The copy returns when its partition goes (ReconcileStaleOption).
BOOLEAN Flagged(const BootOptionEntry &Option) {
  return (Option.VendorFlags & VENDOR_FLAG_BIT0) != 0 && (Option.VendorFlags & VENDOR_FLAG_BIT1) == 0 &&
         (Option.VendorFlags & VENDOR_FLAG_TOOK_OVER_DEVICE) == 0;
}

// A device found with the option's type, description and path (over the
// stored path's size).
BOOLEAN Described(const BootOptionEntry &Option, const BootOptionEntry *New, UINTN NewCount) {
  for (UINTN Index = 0; Index < NewCount; Index++) {
    if (New[Index].OptionType == Option.OptionType && New[Index].Description != NULL &&
        StrCmp(New[Index].Description, Option.Description) == 0 && SameFilePath(Option.FilePath, New[Index].FilePath)) {
      return TRUE;
    }
  }
  return FALSE;
}

}  // namespace

VOID ReconcileAutoOptions(const BootOptionEntry *New, UINTN NewCount) {
  OptionOrder Order;
  if (EFI_ERROR(ReadOptionOrder(BootOrderName, &Order))) {
    return;
  }
  for (UINTN Position = 0; Position < Order.Count; Position++) {
    UINT16 Number = Order.Entries[Position];
    LoadedOption Option(Number);
    if (!Option.Loaded || IsBbsOption(&Option.Entry) || !Flagged(Option.Entry) ||
        Described(Option.Entry, New, NewCount)) {
      continue;
    }
    if ((Option.Entry.Attributes & LOAD_OPTION_ACTIVE) != 0) {
      RestoreLoadOptionBackup(Number);  // none, or one that is no load option: nothing to put back
    } else {
      RemoveFromOptionOrder(BootOrderName, Number);
    }
  }
}
