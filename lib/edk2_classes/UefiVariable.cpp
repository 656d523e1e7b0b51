#include "MemoryAllocationLib.h"
#include "UefiBootServicesTableLib.h"
#include "UefiLib.h"

EFI_STATUS GetVariable2(const CHAR16 *Name, const EFI_GUID *Guid, VOID **Value, UINTN *Size) {
  if (Size != NULL) {
    *Size = 0;
  }
  if (Name == NULL || Guid == NULL || Value == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  *Value = NULL;
  if (gRT == NULL) {
    return EFI_NOT_FOUND;
  }
  auto *VariableName = const_cast<CHAR16 *>(Name);
  auto *VendorGuid = const_cast<EFI_GUID *>(Guid);
  UINTN DataSize = 0;
  EFI_STATUS Status = gRT->GetVariable(VariableName, VendorGuid, NULL, &DataSize, NULL);
  if (Status != EFI_BUFFER_TOO_SMALL) {
    return EFI_ERROR(Status) ? Status : EFI_SUCCESS;
  }
  VOID *Data = AllocateZeroPool(DataSize);
  if (Data == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }
  Status = gRT->GetVariable(VariableName, VendorGuid, NULL, &DataSize, Data);
  if (EFI_ERROR(Status)) {
    FreePool(Data);
    return Status;
  }
  *Value = Data;
  if (Size != NULL) {
    *Size = DataSize;
  }
  return EFI_SUCCESS;
}

EFI_STATUS GetEfiGlobalVariable2(const CHAR16 *Name, VOID **Value, UINTN *Size) {
  return GetVariable2(Name, &gEfiGlobalVariableGuid, Value, Size);
}
