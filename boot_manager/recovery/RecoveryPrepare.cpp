#include "recovery/Recovery.h"
#include "recovery/RecoveryColdReset.h"

BOOLEAN PrepareSystemRecovery(BOOLEAN *BootedAtOnce) {
  if (BootedAtOnce != NULL) {
    *BootedAtOnce = FALSE;
  }
  if (!FindGptRecoveryTarget() && !FindMbrRecoveryTarget()) {
    return FALSE;
  }
  // The machine was just reset for this recovery boot: the request that
  // caused the reset is carried out without waiting for another one.
  if (ColdResetRecorded() && UseUpColdResetRecord()) {
    BootSystemRecovery();
    if (BootedAtOnce != NULL) {
      *BootedAtOnce = TRUE;
    }
  }
  return TRUE;
}
