// The grant of a MEBx setup request: once MebxReadyProtocol is there and
// the platform's access check allows it, MePolicyFlags bit 11 is set.
#pragma once

#include "Uefi.h"

// Grants now when MebxReadyProtocol is installed; otherwise at each later
// installation of it (the notification is never closed).
VOID LaunchMebxWhenReady();
