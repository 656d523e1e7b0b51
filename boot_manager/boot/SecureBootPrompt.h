// The Secure Boot violation prompt: the image just chosen failed Secure Boot
// authentication, and the user confirms with Enter before the boot manager
// goes on with the next device.
#pragma once

#include "Uefi.h"

// Shows the prompt when Secure Boot is enforced (SecureBoot is 1) and the
// platform's dialog is installed; returns once Enter is pressed. Silent
// otherwise.
VOID ShowSecureBootViolation();
