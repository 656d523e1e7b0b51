// The number an option boots under. Internal to the boot routine.
#pragma once

#include "options/LoadOptions.h"

// The Boot#### number that holds the entry; an entry stored nowhere is
// written under the lowest free number (not added to BootOrder), while the
// entry keeps its own OptionNumber. The numbering or write error otherwise.
EFI_STATUS NumberForBoot(BootOptionEntry *Entry, UINT16 *Number);

// The number of the Boot#### variable that holds this option (same
// description, path and optional data), or OPTION_NUMBER_UNASSIGNED.
UINTN FindRegisteredOptionNumber(const BootOptionEntry *Entry);
