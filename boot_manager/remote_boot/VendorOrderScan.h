// The walk the management engine's remote boots make over a vendor order:
// every option the order lists, in index order, read and handed to a
// visitor that decides whether to boot it. Tarvik's.
#pragma once

#include "options/LoadOptions.h"
#include "policy/VendorRecordView.h"

typedef VOID (*VENDOR_ORDER_VISITOR)(BootOptionEntry *Entry);

// Calls Visit for every option of Order that can be read, in index order;
// nothing when the order's ClassEnabled is 0. The option numbers are copied
// before the first visit, so Order's bytes need only last until then: a boot
// made by the visitor may reload or free them. Each entry, with the exit data
// of a boot that came back, is released after its visit.
VOID ForEachVendorOrderOption(VendorOrderView Order, VENDOR_ORDER_VISITOR Visit);
