// Entries leaving the array of devices found, as the refresh matches them.
#include "enumeration/OptionRefresh.h"

#include "BaseLib.h"
#include "BaseMemoryLib.h"

VOID RemoveEntryAt(BootOptionEntry *Array, UINTN Count, UINTN Index) {
  if (Array == NULL || Index >= Count) {
    return;
  }
  FreeBootOptionEntry(&Array[Index]);
  // With Count 5 and Index 1, records 2-4 move to 1-3; CopyMem copes with the overlap. Removing
  // the last entry moves nothing.
  CopyMem(&Array[Index], &Array[Index + 1], (Count - Index - 1) * sizeof(BootOptionEntry));
  // After the move this slot still holds the pointers of the record before it; cleared, they have
  // one owner.
  ZeroMem(&Array[Count - 1], sizeof(BootOptionEntry));
}

BOOLEAN TakeMatchingEntry(const BootOptionEntry *Entry, BootOptionEntry *New, UINTN *NewCount) {
  if (Entry == NULL || Entry->Description == NULL || New == NULL || NewCount == NULL) {
    return FALSE;
  }
  for (UINTN Index = 0; Index < *NewCount; Index++) {
    if (New[Index].Description != NULL && StrCmp(New[Index].Description, Entry->Description) == 0 &&
        SameFilePath(New[Index].FilePath, Entry->FilePath)) {
      // Needs the count from before the removal, so the decrement follows.
      RemoveEntryAt(New, *NewCount, Index);
      (*NewCount)--;
      return TRUE;
    }
  }
  return FALSE;
}
