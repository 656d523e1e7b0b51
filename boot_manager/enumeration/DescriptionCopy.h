// Shared by the description builders of the option enumeration. Internal.
#pragma once

#include "Uefi.h"

// *Description = a pool copy of Text: EFI_SUCCESS, or EFI_OUT_OF_RESOURCES.
EFI_STATUS CopyDescription(const CHAR16 *Text, CHAR16 **Description);
