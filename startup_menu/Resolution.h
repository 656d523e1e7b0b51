// The console's graphics modes around the menu: the menu is drawn at 1024x768
// when the console has that mode; setup-like applications, the OS recovery
// boot and the boot that follows get the largest mode.
#pragma once

#include "Uefi.h"

// Sets the widest mode (the taller one among equal widths, the lowest mode
// number among equal sizes), even when it is the current one.
VOID SetHighestResolution();

// Sets the first mode of exactly 1024x768; without one the mode stays.
VOID SetMenuResolution();
