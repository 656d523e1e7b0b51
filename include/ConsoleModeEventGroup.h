// ConsoleModeEventGroup: an event group of other firmware components. Tarvik
// signals it at TPL_NOTIFY each time the boot manager asks Tarvik to select
// the Serial-over-LAN text mode, before the mode is chosen, so every member
// has run by then.
#pragma once

#include "Uefi.h"

#define CONSOLE_MODE_EVENT_GROUP_GUID { 0xb441df87, 0x8d94, 0x4811, { 0x85, 0xf7, 0x0f, 0x9a, 0x7b, 0xf8, 0x9d, 0x2a } }
inline EFI_GUID gConsoleModeEventGroupGuid = CONSOLE_MODE_EVENT_GROUP_GUID;
