// Which Boot#### holds an option that is about to boot.
#include "boot/BootNumbering.h"

#include "options/BootVariables.h"
#include "options/LoadOptions.h"

namespace {

// The option stored under the entry's own number, when it is this option.
BOOLEAN StoredUnderOwnNumber(const BootOptionEntry *Entry) {
  CHAR16 Name[LOAD_OPTION_NAME_LENGTH];
  if (EFI_ERROR(FormatLoadOptionName(Name, OptionTypeBoot, Entry->OptionNumber))) {
    return FALSE;  // no number yet
  }
  BootOptionEntry Stored = {};
  if (EFI_ERROR(ReadLoadOptionVariable(Name, &Stored, &gEfiGlobalVariableGuid))) {
    return FALSE;
  }
  // Boot#### holds the option whatever type the entry was read as: only the
  // contents count.
  Stored.OptionType = Entry->OptionType;
  BOOLEAN Same = FindBootOptionEntry(Entry, &Stored, 1, FALSE) == 0;
  FreeBootOptionEntry(&Stored);
  return Same;
}

}  // namespace

UINTN FindRegisteredOptionNumber(const BootOptionEntry *Entry) {
  if (Entry == NULL) {
    return OPTION_NUMBER_UNASSIGNED;
  }
  if (StoredUnderOwnNumber(Entry)) {
    return Entry->OptionNumber;
  }
  UINTN Count = 0;
  BootOptionEntry *Options = GetBootOptionEntries(&Count);
  UINTN Number = OPTION_NUMBER_UNASSIGNED;
  UINTN Index = FindBootOptionEntry(Entry, Options, Count, FALSE);
  if (Index != MAX_UINTN) {
    Number = Options[Index].OptionNumber;
  }
  FreeBootOptionEntries(Options, Count);
  return Number;
}

EFI_STATUS NumberForBoot(BootOptionEntry *Entry, UINT16 *Number) {
  UINTN Registered = FindRegisteredOptionNumber(Entry);
  if (Registered != OPTION_NUMBER_UNASSIGNED) {
    *Number = static_cast<UINT16>(Registered);
    return EFI_SUCCESS;
  }
  // The option gets a variable of its own so that BootCurrent names it, but
  // it is not listed in BootOrder: it was not chosen to stay.
  UINT16 Free = 0;
  EFI_STATUS Status = FindFreeOptionNumber(BootOrderName, &Free);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // BootCurrent names a Boot####, so the option is written as one whatever
  // the entry's type.
  UINTN OwnNumber = Entry->OptionNumber;
  UINT32 OwnType = Entry->OptionType;
  Entry->OptionNumber = Free;
  Entry->OptionType = OptionTypeBoot;
  Status = WriteLoadOptionVariable(Entry);
  Entry->OptionNumber = OwnNumber;
  Entry->OptionType = OwnType;
  if (EFI_ERROR(Status)) {
    return Status;
  }
  *Number = Free;
  return EFI_SUCCESS;
}
