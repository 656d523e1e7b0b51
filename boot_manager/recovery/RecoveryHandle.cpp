#include "UefiBootServicesTableLib.h"
#include "UefiRuntimeServicesTableLib.h"
#include "VendorVariables.h"
#include "recovery/Recovery.h"

EFI_HANDLE ReadRecoveryHandle(const CHAR16 *Name) {
  UINT64 Value = 0;
  UINTN Size = sizeof(Value);
  if (Name == NULL || EFI_ERROR(gRT->GetVariable(const_cast<CHAR16 *>(Name), &gOqVariableGuid, NULL, &Size, &Value))) {
    return NULL;
  }
  return (EFI_HANDLE)(UINTN)Value;
}

BOOLEAN WriteRecoveryHandle(const CHAR16 *Name, EFI_HANDLE Handle) {
  UINT64 Value = (UINT64)(UINTN)Handle;
  static_assert(sizeof(Value) == OS_RECOVERY_HANDLE_SIZE);
  return !EFI_ERROR(gRT->SetVariable(const_cast<CHAR16 *>(Name), &gOqVariableGuid, OS_RECOVERY_HANDLE_ATTRIBUTES,
                                     sizeof(Value), &Value));
}
