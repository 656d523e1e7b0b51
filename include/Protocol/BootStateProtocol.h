// BootStateProtocol: a platform state that the boot routine switches around
// the boot of a disk that carries an encrypted volume (on factory-flagged
// machines): it remembers the state, sets BOOT_STATE_ENCRYPTED_DISK_BOOT and
// restores the remembered state when the boot comes back. Its functions take
// no interface pointer.
#pragma once

#include "Uefi.h"

#define BOOT_STATE_PROTOCOL_GUID { 0x1759f9a6, 0x8b86, 0x42fb, { 0xbc, 0xbf, 0xea, 0x98, 0x71, 0xbf, 0xae, 0x49 } }
inline EFI_GUID gBootStateProtocolGuid = BOOT_STATE_PROTOCOL_GUID;

typedef EFI_STATUS(EFIAPI *BOOT_STATE_GET)(UINT32 *State);
typedef EFI_STATUS(EFIAPI *BOOT_STATE_SET)(UINT32 *State);

struct BootStateProtocol {
  BOOT_STATE_GET GetState;  // slot 0
  BOOT_STATE_SET SetState;  // slot 1
};
static_assert(offsetof(BootStateProtocol, GetState) == 0);
static_assert(offsetof(BootStateProtocol, SetState) == 8);

inline constexpr UINT32 BOOT_STATE_ENCRYPTED_DISK_BOOT = 2;
