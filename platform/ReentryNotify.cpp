// ReentryNotifyProtocol: told when control comes back to the boot front end.
// The reference platform has nothing to restore, so it only records the call.
#include "PlatformProtocols.h"
#include "Protocol/ReentryNotifyProtocol.h"
#include "Trace.h"

namespace {

EFI_STATUS EFIAPI Notify(ReentryNotifyProtocol *This, UINTN Argument1, UINTN Argument2, UINTN Argument3,
                         UINTN Argument4, UINTN Argument5) {
  TraceLine Line("reentry-notify");
  Line.Number("arguments-nonzero", Argument1 | Argument2 | Argument3 | Argument4 | Argument5 ? 1 : 0);
  Line.Emit();
  return EFI_SUCCESS;
}

constinit ReentryNotifyProtocol gReentryNotify = {Notify};

}  // namespace

EFI_STATUS InstallReentryNotify() { return InstallOnNewHandle(&gReentryNotifyProtocolGuid, &gReentryNotify); }
