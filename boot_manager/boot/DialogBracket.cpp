#include "boot/DialogBracket.h"

#include "Protocol/DisplayOwnershipProtocol.h"
#include "image/CallerId.h"
#include "image/LocatedInterface.h"

namespace {

constinit DisplayOwnershipProtocol *mDisplayOwnership = NULL;

// An arbiter that is not there yet is looked for again at the next bracket,
// so one installed later in the boot is still told.
DisplayOwnershipProtocol *DisplayOwnership() { return LocateOnce(&gDisplayOwnershipProtocolGuid, &mDisplayOwnership); }

EFI_GUID *Caller() { return const_cast<EFI_GUID *>(BootManagerCallerId()); }

}  // namespace

VOID BeginDialog() {
  if (DisplayOwnershipProtocol *Display = DisplayOwnership()) {
    Display->AcquireDisplay(Caller());
  }
}

VOID EndDialog() {
  if (DisplayOwnershipProtocol *Display = DisplayOwnership()) {
    Display->ReleaseDisplay(Caller());
  }
}

VOID ForgetDisplayOwnership() { mDisplayOwnership = NULL; }
