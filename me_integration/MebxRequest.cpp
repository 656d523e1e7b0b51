#include "MebxRequest.h"

#include "MeState.h"
#include "Protocol/AccessCheckProtocol.h"
#include "Protocol/MebxReadyProtocol.h"
#include "ProtocolLookup.h"
#include "ProtocolWatch.h"
#include "UefiLib.h"

namespace {

VOID CompleteMebxRequest() {
  EFI_TPL Old = EfiGetCurrentTpl();
  // Notifications pending above TPL_APPLICATION (the platform's own MEBx
  // preparations among them) run now, before the access check.
  gBS->RestoreTPL(TPL_APPLICATION);
  gBS->RaiseTPL(Old);

  auto *Access = LocateInterface<AccessCheckProtocol>(&gAccessCheckProtocolGuid);
  if (Access == NULL) {
    return;
  }
  // A platform without a boot access check refuses the grant.
  if (Access->CheckBootAccess != NULL && Access->CheckBootAccess() == EFI_SUCCESS) {
    UpdateMePolicyFlags(0, ME_POLICY_FLAG_MEBX_GRANTED);
  }
}

VOID EFIAPI CompleteMebxRequestNotify(EFI_EVENT Event, VOID *Context) { CompleteMebxRequest(); }

}  // namespace

VOID LaunchMebxWhenReady() {
  if (HasProtocol(&gMebxReadyProtocolGuid)) {
    CompleteMebxRequest();
    return;
  }
  WatchProtocolInstallations(&gMebxReadyProtocolGuid, CompleteMebxRequestNotify);
}
