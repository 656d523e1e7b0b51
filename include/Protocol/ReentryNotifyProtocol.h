// ReentryNotifyProtocol: a platform hook told when control comes back to the
// boot front end. Penlow calls it once when it starts, and the boot manager
// library after a started boot image returns. What it does is the platform's.
#pragma once

#include "Uefi.h"

#define REENTRY_NOTIFY_PROTOCOL_GUID { 0xcdea2bd3, 0xfc25, 0x4c1c, { 0xb9, 0x7c, 0xb3, 0x11, 0x86, 0x06, 0x49, 0x90 } }
inline EFI_GUID gReentryNotifyProtocolGuid = REENTRY_NOTIFY_PROTOCOL_GUID;

struct ReentryNotifyProtocol;

// Called as (interface, 0, 0, 0, 0, 0); the result is not used.
typedef EFI_STATUS(EFIAPI *REENTRY_NOTIFY)(ReentryNotifyProtocol *This, UINTN Argument1, UINTN Argument2,
                                           UINTN Argument3, UINTN Argument4, UINTN Argument5);

struct ReentryNotifyProtocol {
  REENTRY_NOTIFY Notify;  // slot 0
};
static_assert(offsetof(ReentryNotifyProtocol, Notify) == 0);
