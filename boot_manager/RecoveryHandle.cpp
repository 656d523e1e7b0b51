/*
 * Reads a handle that was saved as an integer in a variable, turning every failed read into NULL.
 */
#include "Recovery.h"
#include "UefiBootServicesTableLib.h"
#include "VendorVariables.h"

EFI_HANDLE ReadRecoveryHandle(const CHAR16 *Name) {
  UINT64 Value = 0;
  UINTN Size = sizeof(Value);
  if (Name == NULL ||
      EFI_ERROR(gRT->GetVariable(const_cast<CHAR16 *>(Name), &gOqVariableGuid, NULL, &Size, &Value))) {
    return NULL;
  }
  return (EFI_HANDLE)(UINTN)Value;
}
