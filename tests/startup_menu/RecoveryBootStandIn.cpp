#include "RecoveryBootStandIn.h"

#include "recovery/Recovery.h"

namespace penlowtest {

RecoveryBootCalls &RecoveryBoot() {
  static RecoveryBootCalls Calls;
  return Calls;
}

}  // namespace penlowtest

EFI_STATUS BootSystemRecovery() {
  auto &Calls = penlowtest::RecoveryBoot();
  Calls.Count++;
  if (Calls.OnCall) {
    Calls.OnCall();
  }
  return EFI_LOAD_ERROR;
}
