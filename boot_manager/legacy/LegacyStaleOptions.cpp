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

EFI_STATUS FollowMovedLegacyOptions(const OptionOrder &Order, const BootOptionEntry *Candidates, UINTN Count,
                                    BOOLEAN Disks) {
  UINT16 First = Disks ? BBS_INDEX_FIRST_DISK : BBS_INDEX_FIRST_ADD_IN;
  UINT16 Last = Disks ? BBS_INDEX_LAST_DISK : BBS_INDEX_LAST_ADD_IN;
  for (UINTN Position = 0; Position < Order.Count; Position++) {
    UINT16 Number = Order.Entries[Position];
    LoadedOption Option(Number);
    if (Option.Status == EFI_OUT_OF_RESOURCES) {
      return Option.Status;  // not knowing where the option is, the stale pass could delete it
    }
    UINT16 BbsIndex;
    if (!Option.Loaded || (Disks && (Option.Entry.VendorFlags & VENDOR_FLAG_BIT0) != 0) ||
        !GetBbsIndex(&Option.Entry, &BbsIndex) || !BbsIndexIn(BbsIndex, First, Last)) {
      continue;
    }
    // The first candidate that equals the option, at its index (disks only)
    // or at another one.
    const BootOptionEntry *MovedTo = NULL;
    BOOLEAN Matched = FALSE;
    for (UINTN Index = 0; Index < Count && !Matched; Index++) {
      Matched = Disks && CompareLegacyOptions(&Option.Entry, &Candidates[Index], LegacyCompareExact);
      if (!Matched && CompareLegacyOptions(&Option.Entry, &Candidates[Index], LegacyCompareDataDiffers)) {
        MovedTo = &Candidates[Index];
        Matched = TRUE;
      }
    }
    if (MovedTo != NULL) {
      EFI_STATUS Status = AdoptCandidateIndex(&Option.Entry, MovedTo);
      if (EFI_ERROR(Status)) {
        return Status;
      }
    } else if (!Matched && Disks) {
      // The stale pass's copy of BootOrder was read before this pass, so it
      // still lists the number: finding the variable gone, it takes the
      // number out of OQ_LegacyBootOrder as well.
      if (!EFI_ERROR(DeleteLoadOption(Number, Option.Entry.OptionType))) {
        DeleteBootOption(Number);
      }
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS DeleteStaleLegacyOptions(const BbsTableView &Table, const BootOptionEntry *Candidates, UINTN Count) {
  OptionOrder Working;
  EFI_STATUS Status = ReadOptionOrder(BootOrderName, &Working);
  if (Status == EFI_NOT_FOUND) {
    return EFI_SUCCESS;  // nothing listed, nothing to rewrite
  }
  if (EFI_ERROR(Status)) {
    return Status;  // an order that cannot be read is not an empty one
  }
  // The disk pass walks the order as read here and changes the stored one;
  // this copy is rewritten at the end.
  Status = FollowMovedLegacyOptions(Working, Candidates, Count, TRUE);
  if (EFI_ERROR(Status)) {
    return Status;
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
