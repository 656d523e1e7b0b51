// Vendor records of arbitrary size and content, read through the bounded
// views. Invariants: nothing is read past the stored bytes (each record is an
// exact-size heap block), Count never exceeds 25 nor the numbers stored, Find
// returns an index below Count that lists the number, and every enable
// switch, number and global switch is the record's byte where the record
// has it and its default where it does not (an entry is enabled, a class and
// the switches are off).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzCheck.h"
#include "policy/VendorRecordView.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  std::vector<uint8_t> Record(Data, Data + Size);
  auto ByteAt = [&](size_t Offset, uint8_t Default) { return Offset < Size ? Data[Offset] : Default; };
  VendorOrderView Order(Record.empty() ? nullptr : Record.data(), Record.size());
  UINTN Count = Order.Count();
  FUZZ_CHECK(Count <= VENDOR_BOOT_ORDER_ENTRIES);
  FUZZ_CHECK(Count == 0 || offsetof(VendorBootOrder, OptionNumbers) + Count * sizeof(UINT16) <= Size);
  if (Size >= 2) {
    size_t Stored = FuzzLe(Data, 2);
    size_t Room = Size > offsetof(VendorBootOrder, OptionNumbers) ? (Size - offsetof(VendorBootOrder, OptionNumbers)) / 2 : 0;
    FUZZ_CHECK(Count == std::min<size_t>(std::min<size_t>(Stored, VENDOR_BOOT_ORDER_ENTRIES), Room));
  } else {
    FUZZ_CHECK(Count == 0);
  }
  FUZZ_CHECK(bool(Order.ClassEnabled()) == (ByteAt(offsetof(VendorBootOrder, ClassEnabled), 0) != 0));
  for (UINTN Index = 0; Index < VENDOR_BOOT_ORDER_ENTRIES + 2; Index++) {
    UINT16 Number = Order.OptionNumber(Index);
    size_t At = offsetof(VendorBootOrder, OptionNumbers) + Index * 2;
    UINT16 Expected = Index < VENDOR_BOOT_ORDER_ENTRIES && At + 2 <= Size ? UINT16(FuzzLe(Data + At, 2)) : 0;
    FUZZ_CHECK(Number == Expected);
    UINT8 Enabled = Order.OptionEnabled(Index);
    FUZZ_CHECK(Enabled == (Index < VENDOR_BOOT_ORDER_ENTRIES ? ByteAt(offsetof(VendorBootOrder, OptionEnabled) + Index, 1) : 1));
    if (Index < Count) {
      UINTN Found = Order.Find(Number);
      FUZZ_CHECK(Found <= Index && Order.OptionNumber(Found) == Number);
    }
  }
  FUZZ_CHECK(Order.Find(0x10000) == MAX_UINTN);
  VendorOptionsView Switches(Record.empty() ? nullptr : Record.data(), Record.size());
  FUZZ_CHECK(bool(Switches.NetworkBoot()) == (ByteAt(offsetof(VendorBootOptions, NetworkBoot), 0) == 1));
  FUZZ_CHECK(bool(Switches.RemovableMediaBoot()) == (ByteAt(offsetof(VendorBootOptions, RemovableMediaBoot), 0) != 0));
  FUZZ_CHECK(bool(Switches.UsbBoot()) == (ByteAt(offsetof(VendorBootOptions, UsbBoot), 0) != 0));
  return 0;
}
