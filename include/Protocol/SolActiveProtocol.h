// SolActiveProtocol: a marker without interface that Tarvik installs on a new
// handle each time the boot manager announces that the Serial-over-LAN
// console is in use (MeBootProtocol Control, ME_BOOT_CONTROL_ANNOUNCE_SOL).
// Other firmware components watch for it; instances are never removed.
#pragma once

#include "Uefi.h"

#define SOL_ACTIVE_PROTOCOL_GUID { 0x1eb375b8, 0x384d, 0x4393, { 0x80, 0x1b, 0xa4, 0x89, 0xff, 0x92, 0xec, 0x23 } }
inline EFI_GUID gSolActiveProtocolGuid = SOL_ACTIVE_PROTOCOL_GUID;
