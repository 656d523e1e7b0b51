// The management engine's Force CD/DVD Boot: the first option on removable
// media in the vendor orders boots, with a Space key waiting for its loader.
#pragma once

#include "Uefi.h"

// Boots, in vendor order, the UEFI options whose block device reports
// removable media, then the legacy CD-ROM options, of each order that is
// switched on; a boot that returns goes on with the next option. The orders
// are read afresh; their per-option switches and Sequence are not looked at
// here (the boot's own permission check still applies). Returns only when
// no option booted.
VOID BootFirstRemovableOption();
