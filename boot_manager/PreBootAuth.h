// The boot-order filter of the pre-boot authentication product: before a
// disk-based option boots, the product's application may ask the user to
// authenticate, start the recovery boot or open the Boot Menu.
#pragma once

#include "Uefi.h"

// Announces the filter support and, when the product is set up, runs its
// application and acts on the result. Returns when the boot routine may go on
// with the option it was about to boot.
VOID RunPreBootAuthentication();
