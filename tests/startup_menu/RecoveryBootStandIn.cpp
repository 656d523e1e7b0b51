#include "RecoveryBootStandIn.h"

#include "Recovery.h"

namespace penlowtest {

RecoveryBootCalls &RecoveryBoot() {
  static RecoveryBootCalls Calls;
  return Calls;
}

}  // namespace penlowtest

namespace {
BOOLEAN Running = FALSE;
}  // namespace

EFI_STATUS BootSystemRecovery() {
  auto &Calls = penlowtest::RecoveryBoot();
  Calls.Count++;
  if (Calls.OnCall) {
    Running = TRUE;
    Calls.OnCall();
    Running = FALSE;
  }
  return EFI_LOAD_ERROR;
}

BOOLEAN InRecoveryBoot() { return Running; }
