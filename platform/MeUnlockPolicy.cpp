// MeUnlockPolicyProtocol: whether the management engine may run unlocked,
// as the scenario answers.
#include "MePlatform.h"
#include "PlatformProtocols.h"
#include "Protocol/MeUnlockPolicyProtocol.h"
#include "Trace.h"

namespace {

constinit BOOLEAN mPermitted = FALSE;

BOOLEAN EFIAPI IsUnlockPermitted() {
  TraceLine Line("me-unlock-query");
  Line.Number("permitted", mPermitted ? 1 : 0);
  Line.Emit();
  return mPermitted;
}

constinit MeUnlockPolicyProtocol mUnlockPolicy = {IsUnlockPermitted};

}  // namespace

EFI_STATUS InstallMeUnlockPolicy(const ScenarioMe *Me) {
  mPermitted = Me->UnlockPermitted;
  return InstallOnNewHandle(&gMeUnlockPolicyProtocolGuid, &mUnlockPolicy);
}
