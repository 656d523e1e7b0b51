// The boot permission check the boot routine applies to every option, and
// the option tests behind it, over the vendor variables
// (policy/VendorBootVariables.h).
#pragma once

#include "options/LoadOptions.h"

// The boot permission check the boot routine applies to every option.
BOOLEAN IsBootOptionAllowed(const BootOptionEntry *Entry);

// A legacy option with a BBS index of 18 to 20, or a UEFI option whose path has
// a USB or USB class node. FALSE for NULL.
BOOLEAN IsUsbOption(const BootOptionEntry *Entry);

// DeviceClass 8 (removable block device), and neither USB nor network.
BOOLEAN IsRemovableNonUsbOption(const BootOptionEntry *Entry);

// TRUE when the option's vendor order lists its number with OptionEnabled 0.
// FALSE for NULL or when the vendor variables cannot be read.
BOOLEAN IsDisabledInVendorOrder(const BootOptionEntry *Entry);
