/*
 * Reads, edits and rewrites one stored vendor order record, skipping the write when no entry was
 * removed.
 */
#include "options/VendorOrderVariable.h"

#include "UefiRuntimeServicesTableLib.h"
#include "VendorVariables.h"
#include "options/BootVariables.h"
#include "options/VendorOrder.h"

VOID RemoveFromVendorOrderVariable(const CHAR16 *Name, UINT16 Number) {
  VendorBootOrder Record;
  UINTN Size = sizeof(Record);
  EFI_STATUS Status = gRT->GetVariable(const_cast<CHAR16 *>(Name), &gOqVariableGuid, NULL, &Size, &Record);
  // A shorter variable reads successfully but leaves the tail of Record uninitialised, so the size
  // is tested too.
  if (EFI_ERROR(Status) || Size != sizeof(Record)) {
    return;
  }
  if (RemoveVendorOrderEntry(&Record, Number)) {
    SetBootVariable(Name, &gOqVariableGuid, sizeof(Record), &Record);
  }
}
