/*
 * Edits a vendor order record in memory: the parallel number and enable arrays close up first,
 * then the ordering list is repaired to match the shifted slots.
 */
#include "options/VendorOrder.h"

BOOLEAN RemoveVendorOrderEntry(VendorBootOrder *Record, UINT16 Number) {
  if (Record == NULL || Record->Count > VENDOR_BOOT_ORDER_ENTRIES) {
    return FALSE;
  }
  UINTN Count = Record->Count;
  UINTN Found = 0;
  while (Found < Count && Record->OptionNumbers[Found] != Number) {
    Found++;
  }
  if (Found == Count) {
    return FALSE;
  }
  for (UINTN Index = Found; Index + 1 < Count; Index++) {
    Record->OptionNumbers[Index] = Record->OptionNumbers[Index + 1];
    Record->OptionEnabled[Index] = Record->OptionEnabled[Index + 1];
  }

  // Sequence holds 1-based indexes into OptionNumbers: drop the removed
  // entry's index, then renumber the indexes that pointed behind it.
  UINT8 RemovedIndex = (UINT8)(Found + 1);
  UINTN Position = 0;
  // The search stops at the last used slot without testing it, since that slot is cleared below
  // either way.
  while (Position + 1 < Count && Record->Sequence[Position] != RemovedIndex) {
    Position++;
  }
  for (; Position + 1 < Count; Position++) {
    Record->Sequence[Position] = Record->Sequence[Position + 1];
  }
  Record->Sequence[Count - 1] = 0;
  Count--;
  // With Sequence 3, 1, 4, 2 and Found 1, the shift left 3, 1, 4, which becomes 2, 1, 3 here.
  for (UINTN Index = 0; Index < Count; Index++) {
    if (Record->Sequence[Index] > Found) {
      Record->Sequence[Index]--;
    }
  }
  Record->Count = (UINT16)Count;
  return TRUE;
}
