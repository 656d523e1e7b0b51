// The second pass of the legacy option refresh: legacy options whose BBS
// entry is gone, ignored, or now another device are deleted.
#include "BaseLib.h"
#include "VendorVariables.h"
#include "legacy/BbsTable.h"
#include "legacy/LegacyOptionMatch.h"
#include "legacy/LegacyOptions.h"
#include "legacy/LegacyRefreshPasses.h"
#include "options/BbsOption.h"
#include "options/BootVariables.h"
#include "options/VariableReporting.h"
#include "options/VendorOrderVariable.h"
#include "policy/OptionByNumber.h"

namespace {

// The stale-option pass formats the entry's text longer than options are
// created with.
constexpr UINTN kStaleTextLength = 99;

// Options are created with the BBS text cut at 60 characters, while this pass
// formats up to 99. An option whose description is the 60-character cut of
// the text is the entry's option all the same: comparing only the longer text
// would delete and re-create every option of a long text at each refresh,
// under a new number and without its place in the orders.
BOOLEAN DescriptionMatchesText(const CHAR16 *Description, const CHAR16 *Text) {
  if (Description == NULL) {
    return FALSE;
  }
  if (StrCmp(Description, Text) == 0) {
    return TRUE;
  }
  return StrLen(Description) == LEGACY_OPTION_DESCRIPTION_LENGTH && StrLen(Text) > LEGACY_OPTION_DESCRIPTION_LENGTH &&
         StrnCmp(Description, Text, LEGACY_OPTION_DESCRIPTION_LENGTH) == 0;
}

enum class Verdict { Keep, Delete, Unreadable };

Verdict JudgeOption(UINT16 Number, const BbsTableView &Table) {
  LoadedOption Option(Number);
  if (Option.Loaded && (Option.Entry.VendorFlags & VENDOR_FLAG_BIT0) != 0) {
    return Verdict::Keep;  // kept for the other component that flagged it
  }
  if (Option.Status == EFI_NOT_FOUND) {
    return Verdict::Delete;
  }
  if (Option.Status == EFI_INVALID_PARAMETER) {
    return Verdict::Unreadable;
  }
  if (!Option.Loaded || !IsBbsOption(&Option.Entry)) {
    // A read that failed for another reason than absence (the pool, a
    // device error) says nothing about the option; UEFI options are not
    // this pass's.
    return Verdict::Keep;
  }
  UINT16 BbsIndex;
  const BBS_TABLE *Entry = GetBbsIndex(&Option.Entry, &BbsIndex) ? Table.At(BbsIndex) : NULL;
  if (Entry == NULL) {
    return Verdict::Delete;  // no index, or one beyond the table
  }
  UINT16 DeviceType;
  if (!GetBbsDeviceType(&Option.Entry, &DeviceType) || Entry->BootPriority == BBS_IGNORE_ENTRY ||
      Entry->BootPriority == BBS_DO_NOT_BOOT_FROM || Entry->DeviceType != DeviceType) {
    return Verdict::Delete;
  }
  CHAR16 Text[kStaleTextLength + 1];
  GetBbsDescription(Entry, sizeof(Text), Text);
  // A network boot agent's text changes with its version and settings; the
  // refresh renames such an option instead of replacing it.
  BOOLEAN Network = DeviceType == BBS_EMBED_NETWORK;
  if (!Network && !DescriptionMatchesText(Option.Entry.Description, Text)) {
    return Verdict::Delete;
  }

  BootOptionEntry Candidate;
  EFI_STATUS Status = BuildLegacyBootOption(&Candidate, Entry, BbsIndex);
  if (Status == EFI_OUT_OF_RESOURCES) {
    return Verdict::Keep;
  }
  if (EFI_ERROR(Status)) {
    return Verdict::Delete;  // the device's hardware path is gone
  }
  BOOLEAN Same = Network ? LegacyHardwarePathsEqual(&Option.Entry, &Candidate)
                         : LegacyPathsEqual(Option.Entry.FilePath, Candidate.FilePath);
  FreeBootOptionEntry(&Candidate);
  return Same ? Verdict::Keep : Verdict::Delete;
}

BOOLEAN CandidateMatches(const BootOptionEntry *Option, const BootOptionEntry *Candidates, UINTN Count,
                         BOOLEAN *Moved, const BootOptionEntry **MovedTo) {
  for (UINTN Index = 0; Index < Count; Index++) {
    if (CompareLegacyOptions(Option, &Candidates[Index], LegacyCompareExact)) {
      *Moved = FALSE;
      return TRUE;
    }
    if (CompareLegacyOptions(Option, &Candidates[Index], LegacyCompareDataDiffers)) {
      *Moved = TRUE;
      *MovedTo = &Candidates[Index];
      return TRUE;
    }
  }
  return FALSE;
}

}  // namespace

LoadedOption::LoadedOption(UINT16 Number) {
  Status = LoadBootOptionByNumber(Number, &Entry);
  Loaded = !EFI_ERROR(Status);
}

LoadedOption::~LoadedOption() {
  if (Loaded) {
    FreeBootOptionEntry(&Entry);
  }
}

EFI_STATUS RefreshDiskOptionIndexes(const BootOptionEntry *Candidates, UINTN Count) {
  OptionOrder Order;
  EFI_STATUS Status = ReadOptionOrder(BootOrderName, &Order);
  if (EFI_ERROR(Status)) {
    return Status == EFI_NOT_FOUND ? EFI_SUCCESS : Status;
  }
  for (UINTN Position = 0; Position < Order.Count; Position++) {
    UINT16 Number = Order.Entries[Position];
    LoadedOption Option(Number);
    if (Option.Status == EFI_OUT_OF_RESOURCES) {
      return Option.Status;  // not knowing where the option is, the stale pass could delete it
    }
    UINT16 BbsIndex;
    if (!Option.Loaded || (Option.Entry.VendorFlags & VENDOR_FLAG_BIT0) != 0 ||
        !GetBbsIndex(&Option.Entry, &BbsIndex) ||
        !BbsIndexIn(BbsIndex, BBS_INDEX_FIRST_DISK, BBS_INDEX_LAST_DISK)) {
      continue;
    }
    BOOLEAN Moved = FALSE;
    const BootOptionEntry *MovedTo = NULL;
    if (CandidateMatches(&Option.Entry, Candidates, Count, &Moved, &MovedTo)) {
      Status = Moved ? AdoptCandidateIndex(&Option.Entry, MovedTo) : EFI_SUCCESS;
      if (EFI_ERROR(Status)) {
        return Status;
      }
      continue;
    }
    // The stale pass's copy of BootOrder was read before this pass, so it
    // still lists the number: finding the variable gone, it takes the number
    // out of OQ_LegacyBootOrder as well.
    if (!EFI_ERROR(DeleteLoadOption(Number, Option.Entry.OptionType))) {
      DeleteBootOption(Number);
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS DeleteStaleLegacyOptions(const BootOptionEntry *Candidates, UINTN Count) {
  BbsTableView Table;
  EFI_STATUS Status = ReadBbsTable(&Table);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  OptionOrder Working;
  Status = ReadOptionOrder(BootOrderName, &Working);
  BOOLEAN Listed = !EFI_ERROR(Status);
  if (!Listed && Status != EFI_NOT_FOUND) {
    return Status;  // an order that cannot be read is not an empty one
  }
  Status = RefreshDiskOptionIndexes(Candidates, Count);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (!Listed) {
    return EFI_SUCCESS;  // nothing listed, nothing to rewrite
  }

  UINTN Size = Working.Count * sizeof(UINT16);
  for (UINTN Position = 0; Position < Size / sizeof(UINT16);) {
    UINT16 Number = Working.Entries[Position];
    switch (JudgeOption(Number, Table)) {
      case Verdict::Delete:
        DeleteLegacyOption(Number, Working.Entries.get(), &Size);
        break;  // the next number moved into this position
      case Verdict::Unreadable:
        // Another component's variable that cannot be parsed is not deleted
        // (nothing shows that it is a legacy option). It stays listed here,
        // so that the option listing that follows drops it from BootOrder and
        // OQ_UefiBootOrder as it drops every unreadable option; its entry in
        // OQ_LegacyBootOrder goes now, which that listing does not reach.
        RemoveFromVendorOrderVariable(OQ_LEGACY_BOOT_ORDER_VARIABLE_NAME, Number);
        Position++;
        break;
      case Verdict::Keep:
        Position++;
        break;
    }
  }
  return SetBootVariable(BootOrderName, &gEfiGlobalVariableGuid, Size, Working.Entries.get());
}
