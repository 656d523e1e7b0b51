// The walk the management engine's remote boots make over a vendor order.
// Tarvik's.
#include "remote_boot/VendorOrderScan.h"

#include "MemoryAllocationLib.h"
#include "policy/OptionByNumber.h"

VOID ForEachVendorOrderOption(VendorOrderView Order, VENDOR_ORDER_VISITOR Visit) {
  if (!Order.ClassEnabled()) {
    return;
  }
  UINTN Count = Order.Count();
  UINT16 Numbers[VENDOR_BOOT_ORDER_ENTRIES];
  for (UINTN Index = 0; Index < Count; Index++) {
    Numbers[Index] = Order.OptionNumber(Index);
  }
  for (UINTN Index = 0; Index < Count; Index++) {
    BootOptionEntry Entry;
    if (EFI_ERROR(LoadBootOptionByNumber(Numbers[Index], &Entry))) {
      continue;  // a listed option that cannot be read is skipped
    }
    Visit(&Entry);
    // Exit data of a returned boot is the caller's to release.
    FreePoolAndClear(&Entry.ExitData);
    FreeBootOptionEntry(&Entry);
  }
}
