#include "recovery/Recovery.h"
#include "recovery/RecoveryColdReset.h"

BOOLEAN PrepareSystemRecovery() {
  if (!FindGptRecoveryTarget() && !FindMbrRecoveryTarget()) {
    return FALSE;
  }
  // The machine was just reset for this recovery boot: the request that
  // caused the reset is carried out without waiting for another one.
  if (ColdResetRecorded()) {
    BootSystemRecovery();
  }
  return TRUE;
}
