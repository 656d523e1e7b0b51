// The per-image state of the vendor boot policy: the cached copies of the
// three vendor variables, IsBbsIndexEnabled's own copy of OQ_LegacyBootOrder
// and the hook table IsProtectedDescription located. Internal to the boot
// manager library. The views are valid after LoadVendorBootVariables answered
// TRUE, until the next reload.
#pragma once

#include "policy/VendorRecordView.h"

VendorOrderView CachedUefiBootOrder();
VendorOrderView CachedLegacyBootOrder();
VendorOptionsView CachedBootSwitches();

// IsBbsIndexEnabled's copy, read on first use and kept (never refreshed);
// FALSE while OQ_LegacyBootOrder cannot be read, so that the next call tries
// again.
BOOLEAN BbsIndexLegacyOrder(VendorOrderView *View);

// Where IsProtectedDescription keeps the located hook table interface.
VOID **ProtectedDescriptionTableSlot();
