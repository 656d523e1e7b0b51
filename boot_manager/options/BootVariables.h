// Reading and writing the standard boot variables, shared by the load option
// operations. Internal to the boot manager library.
#pragma once

#include "PoolPtr.h"
#include "Uefi.h"

#define BOOT_VARIABLE_ATTRIBUTES \
  (EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS)

inline constexpr const CHAR16 *BootOrderName = u"BootOrder";
inline constexpr const CHAR16 *DriverOrderName = u"DriverOrder";
inline constexpr const CHAR16 *BootNextName = u"BootNext";

// Writes a variable of the boot manager with attributes 7 (NON_VOLATILE,
// BOOTSERVICE_ACCESS, RUNTIME_ACCESS); Size 0 deletes it, with attributes 0,
// whatever attributes it was stored with. A failed write is
// reported as a status code (SetVariableReportingErrors); the SetVariable
// status is returned.
EFI_STATUS SetBootVariable(const CHAR16 *Name, const EFI_GUID *Guid, UINTN Size, const VOID *Data);

// An order variable (BootOrder, DriverOrder) as whole UINT16 entries. Stored
// orders of odd size exist (any program with runtime access can write one):
// a trailing odd byte is not an entry and is never read as part of one.
struct OptionOrder {
  PoolPtr<UINT16> Entries;  // NULL when the variable is missing or empty
  UINTN Count = 0;

  // Position of the first Number, or MAX_UINTN.
  UINTN Find(UINT16 Number) const;
};

// EFI_SUCCESS, EFI_NOT_FOUND (missing), EFI_OUT_OF_RESOURCES or the read error.
EFI_STATUS ReadOptionOrder(const CHAR16 *OrderName, OptionOrder *Order);

// BootNext's option number. FALSE when the variable is missing or holds less
// than one UINT16; a longer BootNext is read by its first UINT16. *Status
// (optional) receives the read status.
BOOLEAN ReadBootNext(UINT16 *Number, EFI_STATUS *Status = NULL);
