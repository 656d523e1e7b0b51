#include "boot/DialogBracket.h"

#include "Protocol/DisplayOwnershipProtocol.h"
#include "Protocol/MessageDialogProtocol.h"
#include "ProtocolLookup.h"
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

VOID ShowEnterDialog(const CHAR16 *Title, CHAR16 **Lines, UINTN Count, BOOLEAN Bracketed) {
  auto *Dialog = LocateInterface<MessageDialogProtocol>(&gMessageDialogProtocolGuid);
  if (Dialog == NULL) {
    return;
  }
  EFI_INPUT_KEY Enter = {SCAN_NULL, CHAR_CARRIAGE_RETURN};
  EFI_INPUT_KEY Pressed = {SCAN_NULL, 0};
  if (Bracketed) {
    BeginDialog();
  }
  Dialog->ShowDialog(const_cast<CHAR16 *>(Title), Lines, Count, &Enter, 1, FALSE, NULL, &Pressed, TRUE);
  if (Bracketed) {
    EndDialog();
  }
}

VOID ForgetDisplayOwnership() { mDisplayOwnership = NULL; }
