// BootOrder and DriverOrder: free numbers, appending, removing, and the
// vendor UEFI order record that follows the boot order.
#include <gtest/gtest.h>

#include "LoadOptionSimTest.h"
#include "options/VendorOrder.h"

using namespace oqtest;

namespace {

using OptionOrderTest = LoadOptionTest;

// The answer is the lowest number absent from the order and, for BootOrder only, from BootNext:
// {0, 1, 3} with BootNext 2 gives 4, and without it 2.
TEST_F(OptionOrderTest, FindFreeOptionNumber) {
  // An Order or BootNext of nullopt means that the variable doesn't exist. In the one-byte
  // BootNext case, counting the byte as number 1 would give 2 instead of 1; in the long one,
  // counting the second value too would give 3 instead of 2.
  struct Case {
    const char *Name;
    const char16_t *OrderName;
    std::optional<Bytes> Order;
    std::optional<Bytes> BootNext;
    uint16_t Expected;
  } Cases[] = {
      {"BootNext counts as taken", u"BootOrder", OrderBytes({0, 1, 3}), OrderBytes({2}), 4},
      {"without BootNext", u"BootOrder", OrderBytes({0, 1, 3}), std::nullopt, 2},
      {"no order at all", u"BootOrder", std::nullopt, std::nullopt, 0},
      {"only BootNext", u"BootOrder", std::nullopt, OrderBytes({0}), 1},
      {"high numbers leave 0 free", u"BootOrder", OrderBytes({0xFFFF, 0x8000}), std::nullopt, 0},
      {"duplicates", u"BootOrder", OrderBytes({1, 0, 1, 0}), std::nullopt, 2},
      {"DriverOrder ignores BootNext", u"DriverOrder", OrderBytes({0, 1}), OrderBytes({2}), 2},
      {"odd trailing byte is no entry", u"BootOrder", Bytes{0, 0, 1, 0, 2}, std::nullopt, 2},
      {"one-byte BootNext is ignored", u"BootOrder", OrderBytes({0}), Bytes{1}, 1},
      {"long BootNext: its first UINT16", u"BootOrder", OrderBytes({0}), OrderBytes({1, 2}), 2},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    // All three variables go before each case, since a case sets only those it needs and would
    // otherwise see what the previous one left.
    fw.Variables().Remove(u"BootOrder", gEfiGlobalVariableGuid);
    fw.Variables().Remove(u"DriverOrder", gEfiGlobalVariableGuid);
    fw.Variables().Remove(u"BootNext", gEfiGlobalVariableGuid);
    if (C.Order) {
      store.SetGlobal(C.OrderName, *C.Order);
    }
    if (C.BootNext) {
      store.SetGlobal(u"BootNext", *C.BootNext);
    }
    // No case expects 0xAAAA, so a success that leaves the output unset fails the comparison.
    UINT16 Number = 0xAAAA;
    ASSERT_EQ(FindFreeOptionNumber(C.OrderName, &Number), EFI_SUCCESS);
    EXPECT_EQ(Number, C.Expected);
  }
  // The setup through store isn't counted here, so zero means that the search itself wrote
  // nothing.
  EXPECT_EQ(store.Writes(), 0u);
}

TEST_F(OptionOrderTest, FindFreeOptionNumberWhenEveryNumberIsTaken) {
  std::vector<uint16_t> All;
  // The counter is wider than 16 bits because a uint16_t would wrap to 0 and never end the loop.
  // Numbers go in from 0xFFFF down, which leaves 0 as the last element for pop_back below.
  for (unsigned Number = 0; Number < 0x10000; Number++) {
    All.push_back((uint16_t)(0xFFFF - Number));
  }
  store.SetOrder(u"BootOrder", All);
  UINT16 Number;
  EXPECT_EQ(FindFreeOptionNumber(u"BootOrder", &Number), EFI_OUT_OF_RESOURCES);
  // With BootNext holding the one number the order lacks.
  All.pop_back();  // 0 is free again
  store.SetOrder(u"BootOrder", All);
  store.SetBootNext(0);
  EXPECT_EQ(FindFreeOptionNumber(u"BootOrder", &Number), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(FindFreeOptionNumber(u"BootOrder", NULL), EFI_INVALID_PARAMETER);
}

TEST_F(OptionOrderTest, AppendToOptionOrder) {
  store.SetOrder(u"BootOrder", {3, 1});
  EXPECT_EQ(AppendToOptionOrder(u"BootOrder", 7), EFI_SUCCESS);
  EXPECT_EQ(store.Order(), (std::vector<uint16_t>{3, 1, 7}));
  EXPECT_EQ(fw.Variables().Read(u"BootOrder", gEfiGlobalVariableGuid)->Attributes, NV_BS_RT);

  // A number already listed must give EFI_ALREADY_STARTED without rewriting the unchanged order.
  size_t Before = store.Writes();
  EXPECT_EQ(AppendToOptionOrder(u"BootOrder", 1), EFI_ALREADY_STARTED);
  EXPECT_EQ(store.Writes(), Before);

  // A missing order is created with the one number.
  EXPECT_EQ(AppendToOptionOrder(u"DriverOrder", 0xFFFF), EFI_SUCCESS);
  EXPECT_EQ(store.Order(u"DriverOrder"), (std::vector<uint16_t>{0xFFFF}));
}

// The new number goes right behind the last whole entry. Were the stray 0x09 kept, the bytes would
// be 4, 0, 9, 5, 0 and the second entry would read as 0x0509.
TEST_F(OptionOrderTest, AppendDropsAnOddTrailingByte) {
  store.SetGlobal(u"BootOrder", Bytes{4, 0, 0x09});
  EXPECT_EQ(AppendToOptionOrder(u"BootOrder", 5), EFI_SUCCESS);
  EXPECT_EQ(store.Get(u"BootOrder"), (Bytes{4, 0, 5, 0}));
}

TEST_F(OptionOrderTest, AppendReportsAFailedWrite) {
  fw.Variables().FailWritesTo(u"BootOrder", EFI_DEVICE_ERROR);
  EXPECT_EQ(AppendToOptionOrder(u"BootOrder", 5), EFI_DEVICE_ERROR);
}

// The example of the vendor record: {0003, 0001, 0004} ordered {3, 1, 2}.
TEST_F(OptionOrderTest, RemoveTakesTheNumberOutOfTheVendorOrder) {
  store.SetOrder(u"BootOrder", {1, 3, 4});
  // The second list holds 1-based indexes into the first, in boot order: {3, 1, 2} over {3, 1, 4}
  // means 4, then 3, then 1.
  store.SetVendorOrder(VendorOrderOf({3, 1, 4}, {3, 1, 2}));
  EXPECT_EQ(RemoveFromOptionOrder(u"BootOrder", 3), EFI_SUCCESS);
  EXPECT_EQ(store.Order(), (std::vector<uint16_t>{1, 4}));
  auto Record = store.VendorOrder();
  ASSERT_TRUE(Record);
  EXPECT_EQ(Record->Count, 2);
  EXPECT_EQ(NumbersOf(*Record), (std::vector<uint16_t>{1, 4}));
  // Number 3 was entry 1, so index 1 is dropped from {3, 1, 2} and the higher indexes go down by
  // one, giving {2, 1}. That still means 4, then 1. The slots behind it are zero.
  EXPECT_EQ(SequenceOf(*Record), (std::vector<uint8_t>{2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                        0, 0, 0, 0}));
  EXPECT_EQ(Record->OptionEnabled[0], 2);  // moved with its number
  EXPECT_EQ(Record->OptionEnabled[1], 3);
  // The fields outside the per-option lists must come through the rewrite unchanged.
  EXPECT_EQ(Record->ClassEnabled, 1);
  EXPECT_EQ(Record->Reserved, 0x5A);
  // Each variable is written once, BootOrder before the vendor record.
  EXPECT_EQ(store.WrittenSince(0), (std::vector<std::u16string>{u"BootOrder", u"OQ_UefiBootOrder"}));
  EXPECT_EQ(fw.Variables().Read(u"OQ_UefiBootOrder", gOqVariableGuid)->Attributes, NV_BS_RT);
}

TEST_F(OptionOrderTest, RemoveOfAnUnlistedNumberChangesNothing) {
  store.SetOrder(u"BootOrder", {1, 4});
  // The record does list 3, but a number absent from BootOrder ends the call before the record is
  // touched. A missing BootOrder gives the same status.
  store.SetVendorOrder(VendorOrderOf({3, 1, 4}, {3, 1, 2}));
  EXPECT_EQ(RemoveFromOptionOrder(u"BootOrder", 3), EFI_NOT_FOUND);
  fw.Variables().Remove(u"BootOrder", gEfiGlobalVariableGuid);
  EXPECT_EQ(RemoveFromOptionOrder(u"BootOrder", 1), EFI_NOT_FOUND);
  EXPECT_EQ(store.Writes(), 0u);
}

TEST_F(OptionOrderTest, RemoveTakesTheFirstOccurrenceOnly) {
  store.SetOrder(u"BootOrder", {2, 5, 2});
  EXPECT_EQ(RemoveFromOptionOrder(u"BootOrder", 2), EFI_SUCCESS);
  EXPECT_EQ(store.Order(), (std::vector<uint16_t>{5, 2}));
}

TEST_F(OptionOrderTest, RemovingTheLastNumberDeletesTheOrder) {
  // Once 6 is out, only the odd byte is left. It is no entry, so the order counts as empty and the
  // variable is deleted rather than stored with one byte.
  store.SetGlobal(u"BootOrder", Bytes{6, 0, 0xEE});  // and an odd byte
  EXPECT_EQ(RemoveFromOptionOrder(u"BootOrder", 6), EFI_SUCCESS);
  EXPECT_FALSE(store.Get(u"BootOrder"));
}

// A vendor record that is not the 104-byte record, or whose Count does not
// fit it, is left exactly as it is.
TEST_F(OptionOrderTest, RemoveLeavesAnUnexpectedVendorRecordAlone) {
  VendorBootOrder Valid = VendorOrderOf({3, 1, 4}, {3, 1, 2});
  const auto *Raw = reinterpret_cast<const uint8_t *>(&Valid);
  Bytes Short(Raw, Raw + sizeof(Valid) - 1);
  Bytes Long(Raw, Raw + sizeof(Valid));
  Long.push_back(0);
  VendorBootOrder Overfull = Valid;
  // The record has room for 25 entries, so 26 is the smallest Count that doesn't fit.
  Overfull.Count = 26;
  const auto *OverfullRaw = reinterpret_cast<const uint8_t *>(&Overfull);
  struct Case {
    const char *Name;
    Bytes Record;
  } Cases[] = {
      {"103 bytes", Short},
      {"105 bytes", Long},
      {"Count 26", Bytes(OverfullRaw, OverfullRaw + sizeof(Overfull))},
      {"Count 0xFFFF", [&] {
         Bytes B(Raw, Raw + sizeof(Valid));
         // Count occupies the first two bytes, and with both at 0xFF it reads 0xFFFF.
         B[0] = B[1] = 0xFF;
         return B;
       }()},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    store.SetOrder(u"BootOrder", {3});
    store.Set(u"OQ_UefiBootOrder", gOqVariableGuid, C.Record);
    // Taken anew in each case, because the removals of earlier cases add to the write count. The
    // deletion of the emptied BootOrder is itself listed as a write.
    size_t Before = store.Writes();
    EXPECT_EQ(RemoveFromOptionOrder(u"BootOrder", 3), EFI_SUCCESS);
    EXPECT_EQ(store.WrittenSince(Before), (std::vector<std::u16string>{u"BootOrder"}));
    EXPECT_EQ(store.Get(u"OQ_UefiBootOrder", gOqVariableGuid), C.Record);
  }
}

TEST_F(OptionOrderTest, RemoveWithoutVendorListingWritesOnlyTheOrder) {
  store.SetOrder(u"BootOrder", {3, 8});
  // The record has no entry for 8, so it needs no change and must not be written back.
  store.SetVendorOrder(VendorOrderOf({3, 1, 4}, {3, 1, 2}));
  EXPECT_EQ(RemoveFromOptionOrder(u"BootOrder", 8), EFI_SUCCESS);
  EXPECT_EQ(store.WrittenSince(0), (std::vector<std::u16string>{u"BootOrder"}));
}

// The vendor record follows the boot order even when the order write
// fails; a failed record write is not reported.
TEST_F(OptionOrderTest, RemoveReportsTheOrderWriteOnly) {
  store.SetOrder(u"BootOrder", {3});
  store.SetVendorOrder(VendorOrderOf({3}, {1}));
  fw.Variables().FailWritesTo(u"BootOrder", EFI_DEVICE_ERROR);
  EXPECT_EQ(RemoveFromOptionOrder(u"BootOrder", 3), EFI_DEVICE_ERROR);
  // The emptied record is kept with a Count of 0; unlike BootOrder, it isn't deleted.
  EXPECT_EQ(store.VendorOrder()->Count, 0);

  // The first failure has to be lifted, or the second half would get the error of BootOrder
  // instead of showing that a failed record write is ignored.
  fw.Variables().ClearWriteFailures();
  store.SetOrder(u"BootOrder", {4});
  store.SetVendorOrder(VendorOrderOf({4}, {1}));
  fw.Variables().FailWritesTo(u"OQ_UefiBootOrder", EFI_DEVICE_ERROR);
  EXPECT_EQ(RemoveFromOptionOrder(u"BootOrder", 4), EFI_SUCCESS);
}

// DriverOrder numbers name Driver#### options, not the Boot#### numbers of
// the vendor record.
TEST_F(OptionOrderTest, RemoveFromDriverOrderLeavesTheVendorOrder) {
  store.SetOrder(u"DriverOrder", {3, 1});
  // Number 3 stands in both lists on purpose: a removal that ignored which order it was given
  // would change the record.
  store.SetVendorOrder(VendorOrderOf({3, 1, 4}, {3, 1, 2}));
  EXPECT_EQ(RemoveFromOptionOrder(u"DriverOrder", 3), EFI_SUCCESS);
  EXPECT_EQ(store.Order(u"DriverOrder"), (std::vector<uint16_t>{1}));
  EXPECT_EQ(store.WrittenSince(0), (std::vector<std::u16string>{u"DriverOrder"}));
}

// The boot order goes from {1, 2} to {2} with the first call and to nothing with the type 5 call,
// while the driver order loses only 2. A call changes the order alone, never the option variable.
TEST_F(OptionOrderTest, DeleteLoadOptionPicksTheOrderByType) {
  store.SetOrder(u"BootOrder", {1, 2});
  store.SetOrder(u"DriverOrder", {1, 2});
  store.SetOption(1);
  EXPECT_EQ(DeleteLoadOption(1, OptionTypeBoot), EFI_SUCCESS);
  EXPECT_EQ(DeleteLoadOption(2, OptionTypeDriver), EFI_SUCCESS);
  EXPECT_EQ(DeleteLoadOption(2, 5), EFI_SUCCESS);  // any other type: the boot order
  EXPECT_FALSE(store.Order());  // emptied, so deleted
  EXPECT_EQ(store.Order(u"DriverOrder"), (std::vector<uint16_t>{1}));
  EXPECT_TRUE(store.Get(BootName(1)));  // the option variable stays
  EXPECT_EQ(DeleteLoadOption(OPTION_NUMBER_UNASSIGNED, OptionTypeBoot), EFI_INVALID_PARAMETER);
}

// Removal finds the first entry with the number, closes the gap, drops that entry's 1-based index
// from the ordering and lowers the higher ones. For the middle entry, {3, 1, 2} loses 2 and
// becomes {2, 1}. If the ordering lacks the index, as {3, 3, 3} lacks 2, the values are still
// lowered and cut to the new count, giving {2, 2}.
TEST(VendorOrderRemoval, Cases) {
  struct Case {
    const char *Name;
    std::vector<uint16_t> Numbers;
    std::vector<uint8_t> Sequence;
    uint16_t Remove;
    bool Removed;
    std::vector<uint16_t> NumbersAfter;
    std::vector<uint8_t> SequenceAfter;  // the first 25 bytes, trailing zeros omitted
  } Cases[] = {
      {"first entry", {3, 1, 4}, {3, 1, 2}, 3, true, {1, 4}, {2, 1}},
      {"middle entry", {3, 1, 4}, {3, 1, 2}, 1, true, {3, 4}, {2, 1}},
      {"last entry", {3, 1, 4}, {3, 1, 2}, 4, true, {3, 1}, {1, 2}},
      {"the only entry", {9}, {1}, 9, true, {}, {}},
      {"first of two equal numbers", {5, 5}, {2, 1}, 5, true, {5}, {1}},
      {"absent", {3, 1, 4}, {3, 1, 2}, 7, false, {3, 1, 4}, {3, 1, 2}},
      {"empty record", {}, {}, 0, false, {}, {}},
      {"ordering lacks the index", {3, 1, 4}, {3, 3, 3}, 1, true, {3, 4}, {2, 2}},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    VendorBootOrder Record = VendorOrderOf(C.Numbers, C.Sequence);
    EXPECT_EQ(RemoveVendorOrderEntry(&Record, C.Remove), C.Removed);
    EXPECT_EQ(NumbersOf(Record), C.NumbersAfter);
    std::vector<uint8_t> Expected = C.SequenceAfter;
    // Padding to the full length makes the comparison cover the slots behind the new count too,
    // which must be zero and not hold old indexes.
    Expected.resize(VENDOR_BOOT_ORDER_ENTRIES, 0);
    EXPECT_EQ(SequenceOf(Record), Expected);
  }
  EXPECT_FALSE(RemoveVendorOrderEntry(NULL, 1));
}

TEST(VendorOrderRemoval, FullRecord) {
  std::vector<uint16_t> Numbers;
  std::vector<uint8_t> Sequence;
  for (unsigned Index = 0; Index < VENDOR_BOOT_ORDER_ENTRIES; Index++) {
    Numbers.push_back((uint16_t)(0x100 + Index));
    Sequence.push_back((uint8_t)(VENDOR_BOOT_ORDER_ENTRIES - Index));  // reversed
  }
  VendorBootOrder Record = VendorOrderOf(Numbers, Sequence);
  // This is the number of entry 25, the last one, whose index stands first in the reversed
  // ordering. The other indexes are all lower, so they move up one slot without changing: 24 down
  // to 1, with the freed last slot zeroed.
  ASSERT_TRUE(RemoveVendorOrderEntry(&Record, 0x100 + 24));
  EXPECT_EQ(Record.Count, 24);
  EXPECT_EQ(Record.Sequence[0], 24);  // 25 was taken out, 24 is now the first
  EXPECT_EQ(Record.Sequence[23], 1);
  EXPECT_EQ(Record.Sequence[24], 0);
}

}  // namespace
