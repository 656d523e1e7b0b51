// DisplayOwnershipProtocol: the reference platform has one text console and
// no other component that draws, so ownership is only recorded: the trace
// shows who took and gave back the screen.
#include "PlatformProtocols.h"
#include "Protocol/DisplayOwnershipProtocol.h"
#include "Trace.h"

namespace {

EFI_STATUS Record(const CHAR8 *Event, EFI_GUID *Caller) {
  if (Caller == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  TraceLine Line(Event);
  Line.Bytes("caller", Caller, sizeof(*Caller));
  Line.Emit();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI AcquireDisplay(EFI_GUID *Caller) { return Record("display-acquire", Caller); }
EFI_STATUS EFIAPI ReleaseDisplay(EFI_GUID *Caller) { return Record("display-release", Caller); }

constinit DisplayOwnershipProtocol gDisplayOwnership = {AcquireDisplay, ReleaseDisplay};

}  // namespace

EFI_STATUS InstallDisplayOwnership() {
  return InstallOnNewHandle(&gDisplayOwnershipProtocolGuid, &gDisplayOwnership);
}
