// Vendor records of arbitrary size and content, read through the bounded
// views. Invariants: nothing is read past the stored bytes (each record is an
// exact-size heap block), Count never exceeds 25 nor the numbers stored, and
// Find returns an index below Count that lists the number.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzCheck.h"
#include "policy/VendorRecordView.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  std::vector<uint8_t> Record(Data, Data + Size);
  VendorOrderView Order(Record.empty() ? nullptr : Record.data(), Record.size());
  UINTN Count = Order.Count();
  FUZZ_CHECK(Count <= VENDOR_BOOT_ORDER_ENTRIES);
  FUZZ_CHECK(Count == 0 || offsetof(VendorBootOrder, OptionNumbers) + Count * sizeof(UINT16) <= Size);
  Order.ClassEnabled();
  for (UINTN Index = 0; Index < Count + 2; Index++) {
    UINT16 Number = Order.OptionNumber(Index);
    Order.OptionEnabled(Index);
    if (Index < Count) {
      UINTN Found = Order.Find(Number);
      FUZZ_CHECK(Found <= Index && Order.OptionNumber(Found) == Number);
    }
  }
  VendorOptionsView Switches(Record.empty() ? nullptr : Record.data(), Record.size());
  Switches.NetworkBoot();
  Switches.RemovableMediaBoot();
  Switches.UsbBoot();
  return 0;
}
