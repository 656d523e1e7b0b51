// The menu's entry and message lists share one shape: a zero-filled array of
// pointers to pool records that each own a pool text, with a spare NULL slot
// behind the last one in use. These two routines fill and empty such a list.
#pragma once

#include "MemoryAllocationLib.h"
#include "Uefi.h"

// Appends a zero-filled record whose Text is what Text() returns. On success
// *Appended (when given) is the new record. EFI_INVALID_PARAMETER for a NULL
// List or Count or an occupied free slot, EFI_OUT_OF_RESOURCES when Capacity
// records are in use or the pool is exhausted, EFI_NOT_FOUND when Text()
// gives nothing; on any failure the free slot is left NULL.
template <class Record, class LookUp>
EFI_STATUS AppendTextRecord(Record **List, UINTN *Count, UINTN Capacity, LookUp Text, Record **Appended = NULL) {
  if (List == NULL || Count == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  if (*Count >= Capacity) {
    return EFI_OUT_OF_RESOURCES;
  }
  Record **Slot = &List[*Count];
  if (*Slot != NULL) {
    return EFI_INVALID_PARAMETER;
  }
  Record *New = (Record *)AllocateZeroPool(sizeof(Record));
  if (New == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }
  *Slot = New;
  CHAR16 *Found = Text();
  if (Found == NULL) {
    FreePoolAndClear(Slot);
    return EFI_NOT_FOUND;
  }
  New->Text = Found;
  (*Count)++;
  if (Appended != NULL) {
    *Appended = New;
  }
  return EFI_SUCCESS;
}

// Releases every record of the first Capacity slots with its text and sets
// the slots NULL.
template <class Record> VOID FreeTextRecords(Record **List, UINTN Capacity) {
  if (List == NULL) {
    return;
  }
  for (UINTN Index = 0; Index < Capacity; Index++) {
    if (List[Index] != NULL) {
      // Read through a copy: the message-line record is packed.
      CHAR16 *Text = List[Index]->Text;
      FreePool(Text);
      FreePoolAndClear(&List[Index]);
    }
  }
}
