// ConsoleSetupTrigger: a protocol the platform installs when it sets up the
// consoles. Tarvik only watches its installations; at each one it applies the
// management engine's keyboard lock and adds or removes the Serial-over-LAN
// terminal in the console variables.
#pragma once

#include "Uefi.h"

#define CONSOLE_SETUP_TRIGGER_GUID { 0x97d59f89, 0x7b5b, 0x477d, { 0x9f, 0xc4, 0x72, 0xb3, 0x06, 0x5b, 0x5a, 0x51 } }
inline EFI_GUID gConsoleSetupTriggerGuid = CONSOLE_SETUP_TRIGGER_GUID;
