// Keeping the vendor order records (OQ_UefiBootOrder, OQ_LegacyBootOrder) in
// step when an option disappears.
#pragma once

#include "Uefi.h"
#include "VendorVariables.h"

// Takes the first entry listing Number out of Record: the option number and
// its enable byte move down, the ordering list loses the entry's index and
// renumbers the later ones. TRUE when an entry was removed; the caller writes
// the record back. A record whose Count exceeds its 25 slots is not one this
// code can edit safely and is left as it is (FALSE).
BOOLEAN RemoveVendorOrderEntry(VendorBootOrder *Record, UINT16 Number);
