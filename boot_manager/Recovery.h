// The operating system's recovery boot.
#pragma once

#include "Uefi.h"

// Boots the recovery target recorded in this boot (the GPT target first,
// else the MBR target). Returns only when no target is recorded or every
// boot attempt came back.
EFI_STATUS BootSystemRecovery();

// The EFI_HANDLE value stored in the recovery-handle variable Name
// ("Gpt_OS_Recovery_Handle" or "Mbr_OS_Recovery_Handle") under
// OQ_VARIABLE_GUID; NULL when the variable is missing, does not fit in
// 8 bytes or holds 0.
EFI_HANDLE ReadRecoveryHandle(const CHAR16 *Name);
