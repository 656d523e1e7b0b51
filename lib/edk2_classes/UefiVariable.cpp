#include "MemoryAllocationLib.h"
#include "UefiBootServicesTableLib.h"
#include "UefiLib.h"

namespace {

// Most variables the images read are small: a disk's or a network device's
// boot option takes 100 to 300 bytes, an order a few dozen entries, a setting
// a few bytes. The first read goes into a buffer of this size, so such a
// variable takes one GetVariable call (firmware may serve each from SMM)
// instead of a size probe and a read; only a larger one is read again, into a
// block of the size the first read named.
constexpr UINTN TYPICAL_VARIABLE_SIZE = 512;

}  // namespace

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
  // The first read lands on the stack, so an absent variable costs no pool
  // and the block handed out is exactly the variable's size.
  alignas(UINT64) UINT8 Typical[TYPICAL_VARIABLE_SIZE];
  UINTN DataSize = sizeof(Typical);
  EFI_STATUS Status = gRT->GetVariable(VariableName, VendorGuid, NULL, &DataSize, Typical);
  VOID *Data = NULL;
  if (Status == EFI_SUCCESS) {
    if (DataSize == 0) {
      return EFI_SUCCESS;  // no bytes, no block
    }
    Data = AllocateCopyPool(DataSize, Typical);
    if (Data == NULL) {
      return EFI_OUT_OF_RESOURCES;
    }
  } else if (Status == EFI_BUFFER_TOO_SMALL) {
    Data = AllocateZeroPool(DataSize);
    if (Data == NULL) {
      return EFI_OUT_OF_RESOURCES;
    }
    // One retry: a variable that grew in between fails like any read.
    Status = gRT->GetVariable(VariableName, VendorGuid, NULL, &DataSize, Data);
    if (EFI_ERROR(Status)) {
      FreePool(Data);
      return Status;
    }
  } else {
    return EFI_ERROR(Status) ? Status : EFI_SUCCESS;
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
