// AccessCheckProtocol: the platform's access check (for example a setup
// password). Penlow asks it before starting setup, option-ROM management, the
// firmware update or the language menu (CheckAccess), and before the boots
// that the setup component guards (CheckBootAccess). Tarvik asks it before it
// starts the Startup Menu for the management engine and before it grants the
// MEBx request.
#pragma once

#include "Uefi.h"

#define ACCESS_CHECK_PROTOCOL_GUID { 0xa930f125, 0xc24e, 0x4e80, { 0xab, 0x2a, 0x10, 0x9c, 0x7f, 0x9c, 0x19, 0x53 } }
inline EFI_GUID gAccessCheckProtocolGuid = ACCESS_CHECK_PROTOCOL_GUID;

// EFI_SUCCESS lets the action go on; anything else refuses it.
typedef EFI_STATUS(EFIAPI *ACCESS_CHECK_CHECK)(VOID);

struct AccessCheckProtocol {
  ACCESS_CHECK_CHECK CheckAccess;  // slot 0
  VOID *Reserved1[4];
  // Slot 5. May be NULL: callers treat a missing check as EFI_UNSUPPORTED,
  // that is, refused.
  ACCESS_CHECK_CHECK CheckBootAccess;
};
static_assert(offsetof(AccessCheckProtocol, CheckAccess) == 0);
static_assert(offsetof(AccessCheckProtocol, CheckBootAccess) == 5 * sizeof(VOID *));
