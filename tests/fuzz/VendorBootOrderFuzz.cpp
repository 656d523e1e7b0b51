// Removal from a vendor order record of arbitrary content. Invariant: a
// record with Count above 25 or without the number is left byte for byte; a
// removal takes out exactly the first listed entry, keeps the bytes that are
// not the lists', and keeps every ordering index within the new Count.
#include <cstdint>
#include <cstring>

#include "FuzzCheck.h"
#include "options/VendorOrder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  VendorBootOrder Record;
  if (Size < sizeof(Record) + sizeof(UINT16)) {
    return 0;
  }
  memcpy(&Record, Data, sizeof(Record));
  UINT16 Number;
  memcpy(&Number, Data + sizeof(Record), sizeof(Number));
  VendorBootOrder Before = Record;

  BOOLEAN Removed = RemoveVendorOrderEntry(&Record, Number);
  size_t OldCount = Before.Count;
  if (!Removed) {
    FUZZ_CHECK(memcmp(&Record, &Before, sizeof(Record)) == 0);
    if (OldCount <= VENDOR_BOOT_ORDER_ENTRIES) {
      for (size_t Index = 0; Index < OldCount; Index++) {
        FUZZ_CHECK(Before.OptionNumbers[Index] != Number);
      }
    }
    return 0;
  }
  FUZZ_CHECK(OldCount >= 1 && OldCount <= VENDOR_BOOT_ORDER_ENTRIES);
  FUZZ_CHECK(Record.Count == OldCount - 1);
  FUZZ_CHECK(Record.ClassEnabled == Before.ClassEnabled && Record.Reserved == Before.Reserved);
  size_t Found = 0;
  while (Before.OptionNumbers[Found] != Number) {
    Found++;
  }
  for (size_t Index = 0; Index < Record.Count; Index++) {
    size_t From = Index < Found ? Index : Index + 1;
    FUZZ_CHECK(Record.OptionNumbers[Index] == Before.OptionNumbers[From]);
    FUZZ_CHECK(Record.OptionEnabled[Index] == Before.OptionEnabled[From]);
  }
  FUZZ_CHECK(Record.Sequence[OldCount - 1] == 0);
  for (size_t Index = OldCount; Index < VENDOR_BOOT_ORDER_ENTRIES; Index++) {
    FUZZ_CHECK(Record.Sequence[Index] == Before.Sequence[Index]);
  }
  // Indexes that were consistent stay consistent: each one names an entry
  // still in use.
  bool WasConsistent = true;
  for (size_t Index = 0; Index < OldCount; Index++) {
    WasConsistent = WasConsistent && Before.Sequence[Index] <= OldCount;
  }
  if (WasConsistent) {
    for (size_t Index = 0; Index < Record.Count; Index++) {
      FUZZ_CHECK(Record.Sequence[Index] <= Record.Count);
    }
  }
  return 0;
}
