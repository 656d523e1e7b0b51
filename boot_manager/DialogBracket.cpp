#include "DialogBracket.h"

#include "CallerId.h"
#include "Protocol/DisplayOwnershipProtocol.h"
#include "UefiBootServicesTableLib.h"

namespace {

constinit DisplayOwnershipProtocol *mDisplayOwnership = NULL;

// An arbiter that is not there yet is looked for again at the next bracket,
// so one installed later in the boot is still told.
DisplayOwnershipProtocol *DisplayOwnership() {
  if (mDisplayOwnership == NULL) {
    VOID *Interface = NULL;
    if (!EFI_ERROR(gBS->LocateProtocol(&gDisplayOwnershipProtocolGuid, NULL, &Interface))) {
      mDisplayOwnership = static_cast<DisplayOwnershipProtocol *>(Interface);
    }
  }
  return mDisplayOwnership;
}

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
