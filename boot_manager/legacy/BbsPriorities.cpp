// The BBS priorities of a legacy boot.
#include "legacy/BbsPriorities.h"

#include "BaseMemoryLib.h"
#include "legacy/BbsTable.h"
#include "options/BbsOption.h"
#include "policy/OptionByNumber.h"
#include "policy/VendorBootVariables.h"
#include "policy/VendorVariableCache.h"

namespace {

// After the availability pass every entry is 0xFFFC, 0xFFFD, 0xFFFE or 0xFFFF:
// an entry below 0xFFFC got its position in this boot. A device keeps the
// first position an option gives it, so an option listed twice (BootNext and
// BootOrder) or two options of one device never move it behind a later one,
// nor take priority 0 from the chosen device.
BOOLEAN IsUnplaced(const BBS_TABLE &Entry) { return Entry.BootPriority == BBS_UNPRIORITIZED_ENTRY; }

// Positions run up to 0xFFFB; the values above mark entries outside the order.
BOOLEAN Place(BBS_TABLE &Entry, UINT16 *Next) {
  if (*Next >= BBS_DO_NOT_BOOT_FROM) {
    return FALSE;
  }
  Entry.BootPriority = (*Next)++;
  return TRUE;
}

UINT32 BootGroupOf(const BootOptionEntry *Option) { return Option->VendorFlags & VENDOR_FLAG_BOOT_GROUP_MASK; }

// Takes the option at Index out of the list; its parts go with it unless the
// caller took them over.
VOID RemoveOption(BootOptionEntry *Options, UINTN *Count, UINTN Index, BOOLEAN Release) {
  if (Release) {
    FreeBootOptionEntry(&Options[Index]);
  }
  CopyMem(&Options[Index], &Options[Index + 1], (*Count - Index - 1) * sizeof(BootOptionEntry));
  (*Count)--;
}

BOOLEAN UsbBootAllowed() { return LoadVendorBootVariables(FALSE) && CachedBootSwitches().UsbBoot(); }

BOOLEAN RemovableMediaBootAllowed() {
  return LoadVendorBootVariables(FALSE) && CachedBootSwitches().RemovableMediaBoot();
}

// Which devices may boot at all. CD-ROM entries are examined whatever the
// legacy BIOS marked them, as a disc may have been inserted since it looked.
VOID MarkAvailableDevices(const BbsTableView &Table) {
  for (UINT16 Index = 0; Index < Table.Count; Index++) {
    BBS_TABLE &Entry = Table.Entries[Index];
    if (IsBbsPriorityIgnored(Entry.BootPriority) && Entry.DeviceType != BBS_CDROM) {
      continue;
    }
    BOOLEAN Available;
    if (BbsIndexIn(Index, BBS_INDEX_FIRST_USB, BBS_INDEX_LAST_USB)) {
      Available = UsbBootAllowed() && (Index != BBS_INDEX_USB_OPTICAL || HasBootableOpticalMedia(&Entry, TRUE));
    } else if (Entry.DeviceType == BBS_CDROM) {
      Available = RemovableMediaBootAllowed() && HasBootableOpticalMedia(&Entry, FALSE);
    } else {
      Available = TRUE;
    }
    Entry.BootPriority = Available && IsBbsIndexEnabled(Index) != 0 ? BBS_UNPRIORITIZED_ENTRY : BBS_DO_NOT_BOOT_FROM;
  }
}

// The option's entry when it is a BBS option whose index lies in the table.
BBS_TABLE *EntryOf(const BootOptionEntry *Option, const BbsTableView &Table, UINT16 *BbsIndex) {
  return GetBbsIndex(Option, BbsIndex) ? Table.At(*BbsIndex) : NULL;
}

}  // namespace

EFI_STATUS PrioritizeBootGroup(const BootOptionEntry *Leader, BootOptionEntry *Options, UINTN *Count, UINT16 *Next,
                               BBS_TABLE *BbsTable, UINT16 BbsCount) {
  if (Leader == NULL || Options == NULL || Count == NULL || Next == NULL ||
      (Leader->VendorFlags & VENDOR_FLAG_BIT1) != 0) {
    return EFI_NOT_FOUND;
  }
  BbsTableView Table;
  Table.Entries = BbsTable;
  Table.Count = BbsTable != NULL ? BbsCount : 0;
  UINT16 LeaderIndex = 0;
  BOOLEAN LeaderHasIndex = GetBbsIndex(Leader, &LeaderIndex);
  EFI_STATUS Status = EFI_NOT_FOUND;
  for (UINTN Index = 0; Index < *Count;) {
    const BootOptionEntry *Member = &Options[Index];
    UINT16 MemberIndex;
    BBS_TABLE *Entry = EntryOf(Member, Table, &MemberIndex);
    if (Entry != NULL && (Member->VendorFlags & VENDOR_FLAG_BIT0) != 0 &&
        (Member->VendorFlags & VENDOR_FLAG_BIT1) == 0 && BootGroupOf(Member) == BootGroupOf(Leader) &&
        (!LeaderHasIndex || MemberIndex != LeaderIndex) && IsUnplaced(*Entry) && Place(*Entry, Next)) {
      RemoveOption(Options, Count, Index, TRUE);
      Status = EFI_SUCCESS;
      continue;  // the next option moved into this place
    }
    Index++;
  }
  return Status;
}

EFI_STATUS PrepareBbsPriorities(const BootOptionEntry *Entry) {
  BbsTableView Table;
  EFI_STATUS Status = ReadBbsTable(&Table);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  MarkAvailableDevices(Table);

  UINTN Count = 0;
  BootOptionEntry *Options = GetBootOptionEntries(&Count);
  if (Options == NULL) {
    return EFI_NOT_FOUND;
  }
  UINT16 Next = 0;

  // The chosen device first.
  UINT16 ChosenType = 0;
  UINT16 ChosenIndex = 0;
  BBS_TABLE *Chosen = GetBbsDeviceType(Entry, &ChosenType) ? EntryOf(Entry, Table, &ChosenIndex) : NULL;
  if (Chosen == NULL || !IsUnplaced(*Chosen) || Chosen->DeviceType != ChosenType) {
    FreeBootOptionEntries(Options, Count);
    return EFI_NOT_FOUND;
  }
  Place(*Chosen, &Next);
  for (UINTN Index = 0; Index < Count; Index++) {
    UINT16 OptionType;
    UINT16 OptionIndex;
    if (GetBbsDeviceType(&Options[Index], &OptionType) && GetBbsIndex(&Options[Index], &OptionIndex) &&
        OptionIndex == ChosenIndex && OptionType == ChosenType) {
      RemoveOption(Options, &Count, Index, TRUE);
      break;
    }
  }
  if ((Entry->VendorFlags & VENDOR_FLAG_BIT0) != 0) {
    PrioritizeBootGroup(Entry, Options, &Count, &Next, Table.Entries, Table.Count);
  }

  // Then every other legacy option in list order, each followed by its group.
  for (UINTN Index = 0; Index < Count;) {
    UINT16 OptionIndex;
    BBS_TABLE *OptionEntry = EntryOf(&Options[Index], Table, &OptionIndex);
    if (OptionEntry == NULL || !IsUnplaced(*OptionEntry) || !Place(*OptionEntry, &Next)) {
      Index++;
      continue;
    }
    BootOptionEntry Leader = Options[Index];  // takes over the parts
    RemoveOption(Options, &Count, Index, FALSE);
    if ((Leader.VendorFlags & VENDOR_FLAG_BIT0) != 0) {
      PrioritizeBootGroup(&Leader, Options, &Count, &Next, Table.Entries, Table.Count);
    }
    FreeBootOptionEntry(&Leader);
  }
  FreeBootOptionEntries(Options, Count);
  return EFI_SUCCESS;
}
