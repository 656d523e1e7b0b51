#include "UefiBootServicesTableLib.h"
#include "UefiRuntimeServicesTableLib.h"
#include "VendorVariables.h"
#include "recovery/Recovery.h"

namespace {

EFI_STATUS Write(const CHAR16 *Name, UINT64 Value) {
  return gRT->SetVariable(const_cast<CHAR16 *>(Name), &gOqVariableGuid, OS_RECOVERY_HANDLE_ATTRIBUTES, sizeof(Value),
                          &Value);
}

// TRUE when Name is stored with attributes other than the boot-time ones. A
// read without a buffer returns them with EFI_BUFFER_TOO_SMALL (UEFI 2.10,
// section 8.2).
BOOLEAN StoredWithOtherAttributes(const CHAR16 *Name) {
  UINT32 Attributes = 0;
  UINTN Size = 0;
  EFI_STATUS Status = gRT->GetVariable(const_cast<CHAR16 *>(Name), &gOqVariableGuid, &Attributes, &Size, NULL);
  return (Status == EFI_BUFFER_TOO_SMALL || Status == EFI_SUCCESS) && Attributes != OS_RECOVERY_HANDLE_ATTRIBUTES;
}

}  // namespace

EFI_HANDLE ReadRecoveryHandle(const CHAR16 *Name) {
  UINT64 Value = 0;
  UINTN Size = sizeof(Value);
  UINT32 Attributes = 0;
  if (Name == NULL ||
      EFI_ERROR(gRT->GetVariable(const_cast<CHAR16 *>(Name), &gOqVariableGuid, &Attributes, &Size, &Value))) {
    return NULL;
  }
  // A shorter variable would give a part of a handle. One stored with other
  // attributes than the search writes (a non-volatile copy, one another
  // program left) holds a handle of another boot, which may name another
  // device in this one, or pass over the target the search found now.
  if (Size != sizeof(Value) || Attributes != OS_RECOVERY_HANDLE_ATTRIBUTES) {
    return NULL;
  }
  return (EFI_HANDLE)(UINTN)Value;
}

BOOLEAN WriteRecoveryHandle(const CHAR16 *Name, EFI_HANDLE Handle) {
  UINT64 Value = (UINT64)(UINTN)Handle;
  static_assert(sizeof(Value) == OS_RECOVERY_HANDLE_SIZE);
  EFI_STATUS Status = Write(Name, Value);
  // Firmware refuses to rewrite a variable stored with other attributes (a
  // non-volatile copy, one another program left): its handle is stale in
  // this boot anyway, so it is deleted (attributes 0 delete whatever it was
  // stored with) and written again.
  if (Status == EFI_INVALID_PARAMETER && StoredWithOtherAttributes(Name) &&
      !EFI_ERROR(gRT->SetVariable(const_cast<CHAR16 *>(Name), &gOqVariableGuid, 0, 0, NULL))) {
    Status = Write(Name, Value);
  }
  return !EFI_ERROR(Status);
}
