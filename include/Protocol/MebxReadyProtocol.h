// MebxReadyProtocol: installed by the platform when the management engine
// BIOS extension (MEBx) can be entered. Tarvik grants a pending MEBx setup
// request when it appears; only its presence counts.
#pragma once

#include "Uefi.h"

#define MEBX_READY_PROTOCOL_GUID { 0x2c9bcc51, 0x3e9d, 0x4efe, { 0x9b, 0xc3, 0xe5, 0x82, 0x3d, 0xe6, 0xf6, 0xc0 } }
inline EFI_GUID gMebxReadyProtocolGuid = MEBX_READY_PROTOCOL_GUID;
