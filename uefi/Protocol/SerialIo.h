// EFI_SERIAL_IO_PROTOCOL (UEFI 2.10, section 12.8). Only used to find the
// serial device under a terminal; no service of it is called, so its table
// stays opaque.
#pragma once

#include "../Uefi.h"

#define EFI_SERIAL_IO_PROTOCOL_GUID \
  { 0xbb25cf6f, 0xf1d4, 0x11d2, { 0x9a, 0x0c, 0x00, 0x90, 0x27, 0x3f, 0xc1, 0xfd } }

struct EFI_SERIAL_IO_PROTOCOL;

inline EFI_GUID gEfiSerialIoProtocolGuid = EFI_SERIAL_IO_PROTOCOL_GUID;
