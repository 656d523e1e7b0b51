// The variable operations the refresh's decisions are made of. Internal.
#pragma once

#include "Uefi.h"

// Whether Boot#### (Number) exists: EFI_SUCCESS, EFI_NOT_FOUND, or the
// error that kept the store from telling.
EFI_STATUS BootOptionExists(UINT16 Number);

// The same for the saved copy "Boot%08x" (Number).
EFI_STATUS LoadOptionBackupExists(UINT16 Number);

// Deletes the saved copy "Boot%08x" (Number) with attributes 0 (Boot####
// itself: DeleteBootOption).
EFI_STATUS DeleteLoadOptionBackup(UINT16 Number);
