// Reading options by the numbers the vendor orders list.
#include "policy/OptionByNumber.h"

#include "options/BbsOption.h"
#include "policy/VendorVariableCache.h"

EFI_STATUS LoadBootOptionByNumber(UINT16 Number, BootOptionEntry *Entry) {
  CHAR16 Name[LOAD_OPTION_NAME_LENGTH];
  EFI_STATUS Status = FormatLoadOptionName(Name, OptionTypeBoot, Number);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  return ReadLoadOptionVariable(Name, Entry, &gEfiGlobalVariableGuid);
}

UINT8 IsBbsIndexEnabled(UINT16 Index) {
  // Without the record (or without an option for the index) nothing is
  // disabled.
  constexpr UINT8 kEnabled = 1;
  VendorOrderView Order;
  if (!BbsIndexLegacyOrder(&Order)) {
    return kEnabled;
  }
  UINTN Count = Order.Count();
  for (UINTN Position = 0; Position < Count; Position++) {
    BootOptionEntry Entry;
    if (EFI_ERROR(LoadBootOptionByNumber(Order.OptionNumber(Position), &Entry))) {
      continue;
    }
    UINT16 OptionIndex;
    BOOLEAN Listed = GetBbsIndex(&Entry, &OptionIndex) && OptionIndex == Index;
    FreeBootOptionEntry(&Entry);
    if (Listed) {
      return Order.OptionEnabled(Position);
    }
  }
  return kEnabled;
}
