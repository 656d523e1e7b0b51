// WatchdogStopTrigger: a protocol another firmware component installs when
// the management engine's BIOS watchdog must stop. Tarvik only watches its
// installations and stops the ASF watchdog at each one.
#pragma once

#include "Uefi.h"

#define WATCHDOG_STOP_TRIGGER_GUID { 0x71202eee, 0x5f53, 0x40d9, { 0xab, 0x3d, 0x9e, 0x0c, 0x26, 0xd9, 0x66, 0x57 } }
inline EFI_GUID gWatchdogStopTriggerGuid = WATCHDOG_STOP_TRIGGER_GUID;
