// The number an option boots under. Internal to the boot routine.
#pragma once

#include "LoadOptions.h"

// The Boot#### number that holds the entry; an entry stored nowhere is
// written under the lowest free number (not added to BootOrder), while the
// entry keeps its own OptionNumber. The numbering or write error otherwise.
EFI_STATUS NumberForBoot(BootOptionEntry *Entry, UINT16 *Number);
