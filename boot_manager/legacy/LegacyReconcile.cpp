// The first pass of the legacy option refresh: options that stand for a
// candidate's device under another index or that other firmware components
// flagged.
#include "legacy/BbsTable.h"
#include "legacy/LegacyOptionMatch.h"
#include "legacy/LegacyOptions.h"
#include "legacy/LegacyRefreshPasses.h"
#include "options/BbsOption.h"
#include "options/BootVariables.h"
#include "policy/OptionByNumber.h"

namespace {

BOOLEAN EqualsACandidate(const BootOptionEntry *Option, const BootOptionEntry *Candidates, UINTN Count) {
  for (UINTN Index = 0; Index < Count; Index++) {
    if (CompareLegacyOptions(Option, &Candidates[Index], LegacyCompareExact)) {
      return TRUE;
    }
  }
  return FALSE;
}

// Options other components flagged as group members (bit 0 without bit 1)
// that no candidate equals: an inactive one goes, an active one is restored
// from its backup.
VOID ReconcileFlaggedOptions(const OptionOrder &Walk, const BootOptionEntry *Candidates, UINTN Count) {
  OptionOrder Working;
  if (EFI_ERROR(ReadOptionOrder(BootOrderName, &Working))) {
    return;
  }
  UINTN WorkingSize = Working.Count * sizeof(UINT16);
  for (UINTN Position = 0; Position < Walk.Count; Position++) {
    UINT16 Number = Walk.Entries[Position];
    LoadedOption Option(Number);
    if (!Option.Loaded || !IsBbsOption(&Option.Entry) || (Option.Entry.VendorFlags & VENDOR_FLAG_BIT0) == 0 ||
        (Option.Entry.VendorFlags & VENDOR_FLAG_BIT1) != 0 ||
        EqualsACandidate(&Option.Entry, Candidates, Count)) {
      continue;
    }
    if ((Option.Entry.Attributes & LOAD_OPTION_ACTIVE) == 0) {
      DeleteLegacyOption(Number, Working.Entries.get(), &WorkingSize);
    } else {
      RestoreLoadOptionBackup(Number);  // a copy that is no load option stays where it is
    }
  }
  // A number that left the working copy has left OQ_LegacyBootOrder too, so
  // BootOrder is rewritten even when the variable's deletion failed: the
  // number is then listed nowhere, and the orphan variable is free for reuse.
  if (WorkingSize != Working.Count * sizeof(UINT16)) {
    SetBootVariable(BootOrderName, &gEfiGlobalVariableGuid, WorkingSize, Working.Entries.get());
  }
}

}  // namespace

EFI_STATUS ReconcileLegacyOptions(const BootOptionEntry *Candidates, UINTN Count) {
  // The add-in pass writes options only, never BootOrder: the flagged pass
  // walks the same order.
  OptionOrder Order;
  if (EFI_ERROR(ReadOptionOrder(BootOrderName, &Order))) {
    return EFI_SUCCESS;
  }
  EFI_STATUS Status = FollowMovedLegacyOptions(Order, Candidates, Count, FALSE);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  ReconcileFlaggedOptions(Order, Candidates, Count);
  return EFI_SUCCESS;
}
