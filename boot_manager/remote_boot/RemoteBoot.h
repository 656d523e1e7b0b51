// The management engine's remote boots to the network and to a hard disk:
// the first suitable option in the vendor orders boots. Tarvik's.
#pragma once

#include "Uefi.h"

// Boots, in vendor order, the UEFI network options and then the legacy
// network options of the lists that are switched on. A boot that returns
// goes on with the next option.
VOID BootFirstNetworkOption();

// Boots, in vendor order, the UEFI options on fixed (not removable) block
// devices and the legacy hard-disk options of the lists that are switched on;
// USB options are skipped.
VOID BootFirstFixedDiskOption();
