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

const BootOptionEntry *FindCandidate(const BootOptionEntry *Option, const BootOptionEntry *Candidates, UINTN Count,
                                     UINTN Mode) {
  for (UINTN Index = 0; Index < Count; Index++) {
    if (CompareLegacyOptions(Option, &Candidates[Index], Mode)) {
      return &Candidates[Index];
    }
  }
  return NULL;
}

// An add-in card's option follows the card to another slot's index.
EFI_STATUS RenumberAddInOptions(const OptionOrder &Order, const BootOptionEntry *Candidates, UINTN Count) {
  for (UINTN Position = 0; Position < Order.Count; Position++) {
    LoadedOption Option(Order.Entries[Position]);
    if (Option.Status == EFI_OUT_OF_RESOURCES) {
      return Option.Status;
    }
    UINT16 BbsIndex;
    if (!Option.Loaded || !GetBbsIndex(&Option.Entry, &BbsIndex) ||
        !BbsIndexIn(BbsIndex, BBS_INDEX_FIRST_ADD_IN, BBS_INDEX_LAST_ADD_IN)) {
      continue;
    }
    const BootOptionEntry *Candidate = FindCandidate(&Option.Entry, Candidates, Count, LegacyCompareDataDiffers);
    if (Candidate != NULL) {
      EFI_STATUS Status = AdoptCandidateIndex(&Option.Entry, Candidate);
      if (EFI_ERROR(Status)) {
        return Status;
      }
    }
  }
  return EFI_SUCCESS;
}

// Options other components flagged as group members (bit 0 without bit 1)
// that no candidate equals: an inactive one goes, an active one is restored
// from its backup.
VOID ReconcileFlaggedOptions(const BootOptionEntry *Candidates, UINTN Count) {
  OptionOrder Walk;
  OptionOrder Working;
  if (EFI_ERROR(ReadOptionOrder(BootOrderName, &Walk)) || EFI_ERROR(ReadOptionOrder(BootOrderName, &Working))) {
    return;
  }
  UINTN WorkingSize = Working.Count * sizeof(UINT16);
  for (UINTN Position = 0; Position < Walk.Count; Position++) {
    UINT16 Number = Walk.Entries[Position];
    LoadedOption Option(Number);
    if (!Option.Loaded || !IsBbsOption(&Option.Entry) || (Option.Entry.VendorFlags & VENDOR_FLAG_BIT0) == 0 ||
        (Option.Entry.VendorFlags & VENDOR_FLAG_BIT1) != 0 ||
        FindCandidate(&Option.Entry, Candidates, Count, LegacyCompareExact) != NULL) {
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
  OptionOrder Order;
  if (!EFI_ERROR(ReadOptionOrder(BootOrderName, &Order))) {
    EFI_STATUS Status = RenumberAddInOptions(Order, Candidates, Count);
    if (EFI_ERROR(Status)) {
      return Status;
    }
  }
  ReconcileFlaggedOptions(Candidates, Count);
  return EFI_SUCCESS;
}
