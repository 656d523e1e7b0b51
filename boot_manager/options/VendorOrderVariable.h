// Taking an option number out of a stored vendor order record
// (OQ_UefiBootOrder, OQ_LegacyBootOrder) when its option disappears.
// Internal to the boot manager library.
#pragma once

#include "Uefi.h"

// Reads the record under OQ_VARIABLE_GUID into the fixed 104-byte record; when
// it lists Number, removes the entry (RemoveVendorOrderEntry) and writes the
// record back. A variable of any other size, or one whose Count does not fit
// the record, is not one this code knows and stays as it is. The setup
// component owns the records: a failed rewrite leaves a stale entry behind,
// which every reader tolerates, so it is not reported further.
VOID RemoveFromVendorOrderVariable(const CHAR16 *Name, UINT16 Number);
