// The display bracket around what the library draws or starts on the screen:
// the platform's display arbiter (DisplayOwnershipProtocol) is told when the
// image takes the display and when it gives it back.
#pragma once

#include "Uefi.h"

// AcquireDisplay respectively ReleaseDisplay with the image's caller
// identifier. The arbiter is located on first use and kept; without one
// nothing happens.
VOID BeginDialog();
VOID EndDialog();

// Shows the platform's dialog (MessageDialogProtocol) with Title and the
// Count texts of Lines (an array the dialog takes NULL-terminated), accepting
// Enter alone, and returns once it is pressed; Bracketed puts the dialog
// inside BeginDialog and EndDialog. Without a dialog nothing happens.
VOID ShowEnterDialog(const CHAR16 *Title, CHAR16 **Lines, UINTN Count, BOOLEAN Bracketed);

// Forgets the located arbiter, for an image whose machine goes away (the
// host tests' next simulated machine); the next bracket locates it again.
VOID ForgetDisplayOwnership();
