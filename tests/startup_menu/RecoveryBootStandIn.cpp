#include "RecoveryBootStandIn.h"

#include "recovery/Recovery.h"

namespace penlowtest {

RecoveryBootCalls &RecoveryBoot() {
  static RecoveryBootCalls Calls;
  return Calls;
}

}  // namespace penlowtest

namespace {
// As with the library's, a boot made from within the call is one inside a
// recovery boot.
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
