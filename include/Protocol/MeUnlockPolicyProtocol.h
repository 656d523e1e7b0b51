// MeUnlockPolicyProtocol: tells whether the management engine may run
// unlocked. Tarvik asks it when the engine's firmware status reports
// operation mode 4; without permission Tarvik warns that unlocking is
// forbidden in production and powers the machine off.
#pragma once

#include "Uefi.h"

#define ME_UNLOCK_POLICY_PROTOCOL_GUID { 0x7ec26682, 0x7fbc, 0x4e1b, { 0xa2, 0xfd, 0x8f, 0x91, 0x31, 0xaf, 0xe4, 0x2e } }
inline EFI_GUID gMeUnlockPolicyProtocolGuid = ME_UNLOCK_POLICY_PROTOCOL_GUID;

// TRUE when unlocking is permitted.
typedef BOOLEAN(EFIAPI *ME_UNLOCK_POLICY_IS_PERMITTED)(VOID);

struct MeUnlockPolicyProtocol {
  ME_UNLOCK_POLICY_IS_PERMITTED IsUnlockPermitted;  // slot 0
};
static_assert(offsetof(MeUnlockPolicyProtocol, IsUnlockPermitted) == 0);
