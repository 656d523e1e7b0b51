#include "options/BootVariables.h"

#include "BaseMemoryLib.h"
#include "UefiBootServicesTableLib.h"
#include "UefiLib.h"
#include "options/LoadOptions.h"
#include "options/VariableReporting.h"

EFI_STATUS SetBootVariable(const CHAR16 *Name, const EFI_GUID *Guid, UINTN Size, const VOID *Data) {
  // Firmware refuses a deletion whose attributes differ from the stored
  // variable's; attributes 0 delete whatever it was stored with.
  return SetVariableReportingErrors(Name, Guid, Size == 0 ? 0 : BOOT_VARIABLE_ATTRIBUTES, Size, Data);
}

VOID *ReadVariableAlloc(const CHAR16 *Name, const EFI_GUID *Guid, UINTN *Size) {
  // GetVariable2 leaves NULL and a size of 0 behind on every failure.
  VOID *Buffer = NULL;
  GetVariable2(Name, Guid, &Buffer, Size);
  return Buffer;
}

UINTN OptionOrder::Find(UINT16 Number) const {
  for (UINTN Index = 0; Index < Count; Index++) {
    if (Entries[Index] == Number) {
      return Index;
    }
  }
  return MAX_UINTN;
}

EFI_STATUS ReadOptionOrder(const CHAR16 *OrderName, OptionOrder *Order) {
  UINTN Size = 0;
  Order->Count = 0;
  // Pool blocks are 8-byte aligned, so the block reads as UINT16 entries.
  EFI_STATUS Status = GetVariable2(OrderName, &gEfiGlobalVariableGuid, Order->Entries.voidOut(), &Size);
  if (EFI_ERROR(Status)) {
    Order->Entries.reset();
    return Status;
  }
  Order->Count = Size / sizeof(UINT16);
  if (Order->Count == 0) {
    Order->Entries.reset();
  }
  return EFI_SUCCESS;
}

BOOLEAN ReadBootNext(UINT16 *Number, EFI_STATUS *Status) {
  PoolPtr<UINT8> Data;
  UINTN Size = 0;
  EFI_STATUS ReadStatus = GetVariable2(BootNextName, &gEfiGlobalVariableGuid, Data.voidOut(), &Size);
  if (Status != NULL) {
    *Status = ReadStatus;
  }
  if (EFI_ERROR(ReadStatus) || Size < sizeof(UINT16)) {
    return FALSE;
  }
  CopyMem(Number, Data.get(), sizeof(UINT16));
  return TRUE;
}
