#include "FixedVariable.h"

#include "BaseMemoryLib.h"
#include "UefiRuntimeServicesTableLib.h"

EFI_STATUS ReadFixedSizeVariable(const CHAR16 *Name, const EFI_GUID *Guid, VOID *Buffer, UINTN Size) {
  ZeroMem(Buffer, Size);
  UINTN DataSize = Size;
  EFI_STATUS Status = gRT->GetVariable(const_cast<CHAR16 *>(Name), const_cast<EFI_GUID *>(Guid), NULL, &DataSize, Buffer);
  if (EFI_ERROR(Status) || DataSize > Size) {
    // Whatever a failed read may have left in the buffer is not the variable.
    ZeroMem(Buffer, Size);
    return EFI_ERROR(Status) ? Status : EFI_BUFFER_TOO_SMALL;
  }
  return EFI_SUCCESS;
}
