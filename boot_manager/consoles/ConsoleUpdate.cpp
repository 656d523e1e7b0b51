/*
 * Reads one console variable, lets EditConsolePath rebuild its value in a pool buffer, and writes
 * the result back or deletes the variable when no instance is left. The arguments are checked
 * before the read and the stored value before the edit, so an early return leaves the variable as
 * it was.
 */
#include "consoles/ConsoleVariables.h"

#include "MemoryAllocationLib.h"
#include "PoolPtr.h"
#include "UefiLib.h"
#include "options/VariableReporting.h"
#include "consoles/ConsolePaths.h"

namespace {

constexpr UINT32 kNonVolatile =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
constexpr UINT32 kVolatile = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

struct ConsoleVariable {
  const CHAR16 *Name;
  UINT32 Attributes;
};

// Indexed by the enum in ConsoleVariables.h, so the rows must stay in its order.
constexpr ConsoleVariable kConsoles[ConsoleVariableCount] = {
    {u"ConIn", kNonVolatile},    {u"ConOut", kNonVolatile},    {u"ErrOut", kNonVolatile},
    {u"ConInDev", kVolatile},    {u"ConOutDev", kVolatile},    {u"ErrOutDev", kVolatile},
};

}  // namespace

EFI_STATUS UpdateConsoleVariable(UINTN Index, EFI_DEVICE_PATH_PROTOCOL *Add, EFI_DEVICE_PATH_PROTOCOL *Remove) {
  if (Index >= ConsoleVariableCount) {
    return EFI_INVALID_PARAMETER;
  }
  if (Add == Remove) {
    return EFI_UNSUPPORTED;
  }
  UINTN AddLength = ConsoleInstanceLength(Add);
  UINTN RemoveLength = ConsoleInstanceLength(Remove);
  // The length is 0 for NULL too, so the pointer tells an absent path from an empty or invalid
  // one.
  if ((Add != NULL && AddLength == 0) || (Remove != NULL && RemoveLength == 0)) {
    return EFI_INVALID_PARAMETER;  // an empty path would agree with every instance
  }

  const ConsoleVariable &Console = kConsoles[Index];
  PoolPtr<VOID> Current;
  UINTN CurrentSize = 0;
  EFI_STATUS Status = GetVariable2(Console.Name, &gEfiGlobalVariableGuid, Current.out(), &CurrentSize);
  // A variable that does not exist goes on with no data and size 0, which the edit takes as an
  // empty old value.
  if (EFI_ERROR(Status) && Status != EFI_NOT_FOUND) {
    return Status;
  }
  if (Current && !ConsolePathIsWalkable(Current.get(), CurrentSize)) {
    return EFI_VOLUME_CORRUPTED;
  }

  UINTN Bound = ConsoleEditBound(CurrentSize, AddLength);
  // A Bound of 0 means the sizes overflowed; it ends in the same status as an exhausted pool,
  // without asking for memory.
  PoolPtr<UINT8> Updated(Bound != 0 ? (UINT8 *)AllocatePool(Bound) : NULL);
  if (!Updated) {
    return EFI_OUT_OF_RESOURCES;
  }
  BOOLEAN Valid;
  UINTN Size = EditConsolePath(Current.get(), CurrentSize, Remove, RemoveLength, Add, AddLength, Updated.get(),
                               Bound, &Valid);
  if (!Valid) {
    return EFI_INVALID_PARAMETER;
  }
  if (Size == 0) {
    if (!Current) {
      return EFI_NOT_FOUND;  // what deleting a variable that is not there answers
    }
    return DeleteVariableReportingErrors(Console.Name, &gEfiGlobalVariableGuid);
  }
  return SetVariableReportingErrors(Console.Name, &gEfiGlobalVariableGuid, Console.Attributes, Size, Updated.get());
}
