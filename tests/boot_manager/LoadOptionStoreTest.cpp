// Boot#### and Driver#### variables: the stored bytes, adding with its
// roll-back, reading into entries, and the list that BootNext and BootOrder
// name, including its clean-up of unreadable options.
#include <gtest/gtest.h>

#include "DevicePathLib.h"
#include "LoadOptionSimTest.h"
#include "MemoryAllocationLib.h"
#include "Sweep.h"

using namespace oqtest;

namespace {

using LoadOptionStoreTest = LoadOptionTest;

// The returned buffer comes from the pool and belongs to the caller. A missing variable and a
// failed allocation look the same to the caller: NULL with the size set to 0. Size starts at 99
// each time so that this 0 must have been written by the call.
TEST_F(LoadOptionStoreTest, ReadVariableAlloc) {
  store.SetGlobal(u"BootOrder", Bytes{1, 2, 3});
  UINTN Size = 99;
  auto *Data = (uint8_t *)ReadVariableAlloc(u"BootOrder", &gEfiGlobalVariableGuid, &Size);
  ASSERT_NE(Data, nullptr);
  EXPECT_EQ(Bytes(Data, Data + Size), (Bytes{1, 2, 3}));
  FreePool(Data);

  // The name exists only under the global GUID, so the lookup has to take the GUID into account to
  // miss it.
  Size = 99;
  EXPECT_EQ(ReadVariableAlloc(u"BootOrder", &gOqVariableGuid, &Size), nullptr);
  EXPECT_EQ(Size, 0u);
  Size = 99;
  // Fails the very next allocation, counted from those made so far; the variable itself exists, so
  // the NULL can only come from the pool.
  fw.Pool().FailAt(fw.Pool().AllocationCount() + 1);
  EXPECT_EQ(ReadVariableAlloc(u"BootOrder", &gEfiGlobalVariableGuid, &Size), nullptr);
  EXPECT_EQ(Size, 0u);
}

// ---- Writing -------------------------------------------------------------------

TEST_F(LoadOptionStoreTest, WriteStoresTheOptionWithItsTrailer) {
  EntryImage Image(10);
  Image.Description = u"UEFI Disk";
  Image.OptionalData = {0xAA, 0xBB, 0xCC};
  Image.Entry.Attributes = 0x00000109;
  Image.Entry.VendorFlags = 0x00000084;
  // The writer has to sign the entry itself: the record starts unsigned, and both the stored
  // trailer and the entry carry the signature afterwards.
  Image.Entry.Signature = 0;
  ASSERT_EQ(WriteLoadOptionVariable(Image.Get()), EFI_SUCCESS);

  // The expected bytes come from the simulator's own builder, not from the library's writer, so
  // the comparison covers the layout of the whole variable, trailer included.
  OptionImage Expected;
  Expected.Attributes = 0x00000109;
  Expected.Description = u"UEFI Disk";
  Expected.OptionalData = {0xAA, 0xBB, 0xCC};
  Expected.VendorFlags = 0x00000084;
  auto Stored = fw.Variables().Read(u"Boot000A", gEfiGlobalVariableGuid);  // upper-case digits
  ASSERT_TRUE(Stored);
  EXPECT_EQ(Stored->Data, Expected.Build());
  EXPECT_EQ(Stored->Attributes, NV_BS_RT);
  EXPECT_EQ(Image.Entry.Signature, LOAD_OPTION_SIGNATURE);
}

TEST_F(LoadOptionStoreTest, WriteNamesDriverOptionsAndStoresAnEmptyDescription) {
  EntryImage Image(0xBEEF, OptionTypeDriver);
  Image.Description.clear();  // NULL description
  ASSERT_EQ(WriteLoadOptionVariable(Image.Get()), EFI_SUCCESS);
  auto Stored = store.Get(u"DriverBEEF");
  ASSERT_TRUE(Stored);
  // Bytes 6 and 7 follow the 4 attribute bytes and the 2 of FilePathListLength, so they are the
  // first description character: a NULL description is stored as a lone NUL.
  EXPECT_EQ((*Stored)[6], 0);
  EXPECT_EQ((*Stored)[7], 0);
  OptionImage Expected;
  Expected.Description = u"";
  EXPECT_EQ(*Stored, Expected.Build());
}

// A path longer than 0xFFFF bytes does not fit FilePathListLength; a number
// outside 16 bits has no name. Neither is written at all.
TEST_F(LoadOptionStoreTest, WriteRefusesWhatCannotBeStored) {
  // The payload leaves out the 4 header bytes that Node() adds, and the length 0x8000 still fits
  // the node's 16-bit length field. It takes two such nodes to pass 0xFFFF, since no single node
  // can.
  Bytes BigNode = Node(0x04, 0x03, Bytes(0x8000 - 4, 0x11));  // media vendor node of 0x8000 bytes
  Bytes HugePath = BigNode;
  Append(HugePath, BigNode);
  // Cut to 16 bits, 0x10004 would become 4, a plausible length, so the writer must check the full
  // size before it narrows it.
  Append(HugePath, EndNode());  // 0x10004 bytes
  // The payload is 0xFFF7 bytes, the node 0xFFFB, and the 4-byte end node brings the path to
  // 0xFFFF, the largest value FilePathListLength can hold.
  Bytes LargestPath = Node(0x04, 0x03, Bytes(0xFFFF - 4 - 4, 0x22));
  Append(LargestPath, EndNode());  // exactly 0xFFFF bytes

  struct Case {
    const char *Name;
    std::function<void(EntryImage &)> Change;
    EFI_STATUS Expected;
  } Cases[] = {
      {"no file path", [](EntryImage &I) { I.FilePath.clear(); }, EFI_INVALID_PARAMETER},
      {"type 2", [](EntryImage &I) { I.Entry.OptionType = 2; }, EFI_INVALID_PARAMETER},
      {"path of 0x10004 bytes", [&](EntryImage &I) { I.FilePath = HugePath; }, EFI_INVALID_PARAMETER},
      {"unassigned number", [](EntryImage &I) { I.Entry.OptionNumber = OPTION_NUMBER_UNASSIGNED; },
       EFI_INVALID_PARAMETER},
      {"malformed path", [](EntryImage &I) { I.FilePath = {0x01, 0x01, 0x02, 0x00}; }, EFI_INVALID_PARAMETER},
      {"path of 0xFFFF bytes", [&](EntryImage &I) { I.FilePath = LargestPath; }, EFI_SUCCESS},
  };
  fw.Variables().SetCapacity(1 << 20, 1 << 20, 1 << 20);  // room for the largest option
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    EntryImage Image(1);
    C.Change(Image);
    size_t Before = store.Writes();
    EXPECT_EQ(WriteLoadOptionVariable(Image.Get()), C.Expected);
    // Failed writes are logged as well (the roll-back test below relies on that), so a difference
    // of 0 means the writer refused the entry before it tried to set the variable.
    EXPECT_EQ(store.Writes() - Before, C.Expected == EFI_SUCCESS ? 1u : 0u);
  }
  // Only the last case wrote Boot0001, so its list length, little-endian at offset 4, is that of
  // the largest path.
  auto Stored = store.Get(BootName(1));
  ASSERT_TRUE(Stored);
  EXPECT_EQ((*Stored)[4] | ((*Stored)[5] << 8), 0xFFFF);

  EntryImage Image(1);
  BootOptionEntry *Entry = Image.Get();
  // Set after Get(), which would otherwise reset the size to that of the empty vector; for the
  // same reason the call below passes Entry and does not call Get() again.
  Entry->OptionalDataSize = 4;  // without data
  EXPECT_EQ(WriteLoadOptionVariable(Entry), EFI_INVALID_PARAMETER);
  EXPECT_EQ(WriteLoadOptionVariable(NULL), EFI_INVALID_PARAMETER);
}

TEST_F(LoadOptionStoreTest, WriteReturnsTheSetVariableStatus) {
  fw.Variables().FailWritesTo(u"Boot0001", EFI_WRITE_PROTECTED);
  EntryImage Image(1);
  EXPECT_EQ(WriteLoadOptionVariable(Image.Get()), EFI_WRITE_PROTECTED);
}

// ---- Adding ------------------------------------------------------------------------

TEST_F(LoadOptionStoreTest, AddNumbersListsAndWritesTheOption) {
  // Number 2 is the first gap in the order, but BootNext names it, so the new option gets 4, the
  // next number that neither of them uses. The number is handed back in the entry and appended to
  // the end of the order.
  store.SetOrder(u"BootOrder", {0, 1, 3});
  store.SetBootNext(2);
  EntryImage Image;
  ASSERT_EQ(AddLoadOption(Image.Get()), EFI_SUCCESS);
  EXPECT_EQ(Image.Entry.OptionNumber, 4u);
  EXPECT_EQ(store.Order(), (std::vector<uint16_t>{0, 1, 3, 4}));
  // The order is written before the option. This sequence is what makes a roll-back necessary when
  // the second write fails.
  EXPECT_EQ(store.WrittenSince(0), (std::vector<std::u16string>{u"BootOrder", u"Boot0004"}));
  EXPECT_EQ(store.Get(u"Boot0004"), OptionImage().Build());

  // No DriverOrder exists yet, which counts as an empty order. Driver numbers are separate from
  // boot numbers, so 0 is free although BootOrder lists it.
  EntryImage Driver(OPTION_NUMBER_UNASSIGNED, OptionTypeDriver);
  ASSERT_EQ(AddLoadOption(Driver.Get()), EFI_SUCCESS);
  EXPECT_EQ(Driver.Entry.OptionNumber, 0u);
  EXPECT_EQ(store.Order(u"DriverOrder"), (std::vector<uint16_t>{0}));
  EXPECT_TRUE(store.Get(u"Driver0000"));
}

TEST_F(LoadOptionStoreTest, AddOfAListedNumberWritesNothing) {
  // Boot0007 does not exist as a variable; being listed in the order is enough for the number to
  // count as taken.
  store.SetOrder(u"BootOrder", {7});
  EntryImage Image(7);
  EXPECT_EQ(AddLoadOption(Image.Get()), EFI_ALREADY_STARTED);
  EXPECT_EQ(store.Writes(), 0u);
}

TEST_F(LoadOptionStoreTest, AddRollsTheOrderBackWhenTheOptionWriteFails) {
  // With only 0 listed and no BootNext, the new option gets number 1, which is why the write of
  // Boot0001 is the one set to fail.
  store.SetOrder(u"BootOrder", {0});
  store.SetVendorOrder(VendorOrderOf({0}, {1}));
  fw.Variables().FailWritesTo(u"Boot0001", EFI_OUT_OF_RESOURCES);
  EntryImage Image;
  EXPECT_EQ(AddLoadOption(Image.Get()), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(store.Order(), (std::vector<uint16_t>{0}));
  EXPECT_FALSE(store.Get(u"Boot0001"));
  // The first write makes the order {0, 1}, the second is the failed attempt, and the third puts
  // {0} back.
  EXPECT_EQ(store.WrittenSince(0), (std::vector<std::u16string>{u"BootOrder", u"Boot0001", u"BootOrder"}));
  EXPECT_EQ(store.VendorOrder()->Count, 1);  // untouched: it never listed 0001

  // The same with a number chosen by the caller: 2 is appended behind 5 and taken out again, and
  // the entry that was there before stays.
  store.SetOrder(u"DriverOrder", {5});
  fw.Variables().FailWritesTo(u"Driver0002", EFI_DEVICE_ERROR);
  EntryImage Driver(2, OptionTypeDriver);
  EXPECT_EQ(AddLoadOption(Driver.Get()), EFI_DEVICE_ERROR);
  EXPECT_EQ(store.Order(u"DriverOrder"), (std::vector<uint16_t>{5}));
}

// An order (or BootNext) that cannot be read is not a missing one: taking
// number 0000 and writing the order as {0000} would overwrite Boot0000 and
// lose every listed option. Nothing is written, as when the pool runs out.
TEST_F(LoadOptionStoreTest, AddWritesNothingWhenTheOrderCannotBeRead) {
  struct Case {
    const char *Name;
    const char16_t *Failing;
    EFI_STATUS Error;
    UINTN Number;
    UINT32 Type;
  } Cases[] = {
      {"BootOrder, new number", u"BootOrder", EFI_DEVICE_ERROR, OPTION_NUMBER_UNASSIGNED, OptionTypeBoot},
      {"BootOrder, own number", u"BootOrder", EFI_DEVICE_ERROR, 7, OptionTypeBoot},
      {"BootOrder, another error", u"BootOrder", EFI_SECURITY_VIOLATION, OPTION_NUMBER_UNASSIGNED, OptionTypeBoot},
      {"DriverOrder, new number", u"DriverOrder", EFI_DEVICE_ERROR, OPTION_NUMBER_UNASSIGNED, OptionTypeDriver},
      {"DriverOrder, own number", u"DriverOrder", EFI_DEVICE_ERROR, 7, OptionTypeDriver},
      {"BootNext, new number", u"BootNext", EFI_DEVICE_ERROR, OPTION_NUMBER_UNASSIGNED, OptionTypeBoot},
  };
  store.SetOrder(u"BootOrder", {0, 1});
  store.SetOrder(u"DriverOrder", {0, 1});
  store.SetBootNext(2);
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    // Failures set up for the previous case would otherwise still be active, and the error could
    // come from the wrong variable.
    fw.Variables().ClearReadFailures();
    fw.Variables().FailReadsOf(C.Failing, C.Error);
    size_t Before = store.Writes();
    EntryImage Image(C.Number, C.Type);
    EXPECT_EQ(AddLoadOption(Image.Get()), C.Error);
    // The entry keeps its number too: a caller that passed OPTION_NUMBER_UNASSIGNED can try again
    // with the same record and still get a new number.
    EXPECT_EQ(Image.Entry.OptionNumber, C.Number);
    EXPECT_EQ(store.Writes(), Before);
  }
  fw.Variables().ClearReadFailures();
}

// What the option write would refuse is refused before the order changes.
TEST_F(LoadOptionStoreTest, AddRefusesBadEntriesWithoutTouchingTheOrder) {
  store.SetOrder(u"BootOrder", {0});
  EntryImage Type2;
  Type2.Entry.OptionType = 2;
  EntryImage NoPath;
  NoPath.FilePath.clear();
  // Cut to 16 bits this would be 1, a free number, so the range has to be checked on the full
  // value.
  EntryImage BadNumber(0x10001);
  for (EntryImage *Image : {&Type2, &NoPath, &BadNumber}) {
    EXPECT_EQ(AddLoadOption(Image->Get()), EFI_INVALID_PARAMETER);
  }
  // The refusal comes before a number is chosen, so the entry is still unassigned.
  EXPECT_EQ(Type2.Entry.OptionNumber, OPTION_NUMBER_UNASSIGNED);
  EXPECT_EQ(AddLoadOption(NULL), EFI_INVALID_PARAMETER);
  EXPECT_EQ(store.Writes(), 0u);
}

// ---- Reading -------------------------------------------------------------------------

TEST_F(LoadOptionStoreTest, ReadFillsTheEntryFromDataAndName) {
  OptionImage Stored;
  Stored.Attributes = 0x00000101;
  Stored.Description = u"Windows Boot Manager";
  Stored.OptionalData = {1, 2, 3, 4, 5};
  Stored.VendorFlags = 0x08000010;
  store.SetGlobal(u"Boot002F", Stored.Build());

  BootOptionEntry Entry;
  // Shows up fields that the variable does not hold, such as IsBootNext and ExitData: the reader
  // has to set them, or they keep 0xCC bytes.
  memset(&Entry, 0xCC, sizeof(Entry));
  ASSERT_EQ(ReadLoadOptionVariable(u"Boot002F", &Entry, &gEfiGlobalVariableGuid), EFI_SUCCESS);
  EXPECT_EQ(Entry.OptionNumber, 0x2Fu);
  EXPECT_EQ(Entry.OptionType, OptionTypeBoot);
  EXPECT_EQ(Entry.Attributes, 0x00000101u);
  EXPECT_EQ(std::u16string(Entry.Description), u"Windows Boot Manager");
  EXPECT_EQ(Bytes((uint8_t *)Entry.FilePath, (uint8_t *)Entry.FilePath + Stored.FilePath.size()), Stored.FilePath);
  // The stored variable has 13 bytes behind the path; the last 8 are the trailer and do not count
  // as optional data.
  ASSERT_EQ(Entry.OptionalDataSize, 5u);
  EXPECT_EQ(Bytes(Entry.OptionalData, Entry.OptionalData + 5), Stored.OptionalData);
  EXPECT_EQ(Entry.VendorFlags, 0x08000010u);
  EXPECT_EQ(Entry.Signature, LOAD_OPTION_SIGNATURE);
  EXPECT_FALSE(Entry.IsBootNext);
  EXPECT_EQ(Entry.ExitData, nullptr);
  FreeBootOptionEntry(&Entry);
}

// Options of other firmware components carry no trailer: everything after
// the path is optional data, VendorFlags is 0 and the record is signed all
// the same. Backup copies use 8-digit names and give the top four digits.
TEST_F(LoadOptionStoreTest, ReadWithoutTrailerAndFromABackupName) {
  OptionImage Foreign;
  Foreign.Trailer = false;
  // A trailer is 8 bytes long, so with only 4 behind the path these stay optional data even though
  // they match the signature, and OptionalDataSize is 4.
  Foreign.OptionalData = {0x49, 0x53, 0x51, 0x4F};  // the signature, but no room for a trailer
  store.Set(u"Boot0000000A", gOqVariableGuid, Foreign.Build());
  BootOptionEntry Entry;
  ASSERT_EQ(ReadLoadOptionVariable(u"Boot0000000A", &Entry, &gOqVariableGuid), EFI_SUCCESS);
  // The name parse takes the four digits after "Boot", here 0000, so the final A does not make
  // this option 10.
  EXPECT_EQ(Entry.OptionNumber, 0u);
  EXPECT_EQ(Entry.OptionalDataSize, 4u);
  EXPECT_EQ(Entry.VendorFlags, 0u);
  EXPECT_EQ(Entry.Signature, LOAD_OPTION_SIGNATURE);
  FreeBootOptionEntry(&Entry);

  Foreign.OptionalData.clear();
  store.SetGlobal(u"Driver0003", Foreign.Build());
  ASSERT_EQ(ReadLoadOptionVariable(u"Driver0003", &Entry, &gEfiGlobalVariableGuid), EFI_SUCCESS);
  EXPECT_EQ(Entry.OptionType, OptionTypeDriver);
  EXPECT_EQ(Entry.OptionNumber, 3u);
  EXPECT_EQ(Entry.OptionalData, nullptr);
  EXPECT_EQ(Entry.OptionalDataSize, 0u);
  FreeBootOptionEntry(&Entry);
}

TEST_F(LoadOptionStoreTest, ReadFailuresLeaveTheEntryAlone) {
  // The header claims a path list of 4 bytes, but the data ends right after it, without even a
  // description.
  store.SetGlobal(u"Boot0001", Bytes{1, 0, 0, 0, 4, 0});  // six bytes
  // A well-formed option, so that the two calls with a NULL argument are refused for that argument
  // alone.
  store.SetOption(2);
  BootOptionEntry Entry;
  memset(&Entry, 0xCC, sizeof(Entry));
  BootOptionEntry Untouched = Entry;
  EXPECT_EQ(ReadLoadOptionVariable(u"Boot0009", &Entry, &gEfiGlobalVariableGuid), EFI_NOT_FOUND);
  EXPECT_EQ(ReadLoadOptionVariable(u"Boot0001", &Entry, &gEfiGlobalVariableGuid), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ReadLoadOptionVariable(u"Boot0002", &Entry, NULL), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ReadLoadOptionVariable(u"Boot0002", NULL, &gEfiGlobalVariableGuid), EFI_INVALID_PARAMETER);
  // A read that fails is no missing or malformed option.
  fw.Variables().FailReadsOf(u"Boot0002", EFI_DEVICE_ERROR);
  // EFI_INVALID_PARAMETER is the reader's answer for a malformed option, so a failing read with
  // that status is reported as EFI_DEVICE_ERROR. Passed through, it would be taken for bad
  // contents. Boot0003 need not exist, as the failure is set by name.
  fw.Variables().FailReadsOf(u"Boot0003", EFI_INVALID_PARAMETER);
  EXPECT_EQ(ReadLoadOptionVariable(u"Boot0002", &Entry, &gEfiGlobalVariableGuid), EFI_DEVICE_ERROR);
  EXPECT_EQ(ReadLoadOptionVariable(u"Boot0003", &Entry, &gEfiGlobalVariableGuid), EFI_DEVICE_ERROR);
  fw.Variables().ClearReadFailures();
  // One comparison at the end covers the failures above: had one of them changed the record, it
  // would no longer equal the copy.
  EXPECT_EQ(memcmp(&Entry, &Untouched, sizeof(Entry)), 0);
}

// ---- The option list -------------------------------------------------------------------

struct ListedEntry {
  UINTN Number;
  bool IsBootNext;
  bool operator==(const ListedEntry &) const = default;
};

// Keeps just what the list tests compare, copied by value so that the result outlives the array.
std::vector<ListedEntry> Listed(BootOptionEntry *Array, UINTN Count) {
  std::vector<ListedEntry> Out;
  for (UINTN Index = 0; Index < Count; Index++) {
    // The comparison turns the BOOLEAN into a bool, as brace initialization does not accept the
    // narrowing conversion.
    Out.push_back({Array[Index].OptionNumber, Array[Index].IsBootNext != 0});
  }
  return Out;
}

// Lets a failing comparison print entries in readable form, such as {2, next} or {0}, where
// GoogleTest would otherwise dump raw bytes.
std::ostream &operator<<(std::ostream &Out, const ListedEntry &E) {
  return Out << "{" << E.Number << (E.IsBootNext ? ", next}" : "}");
}

// Runs the library's listing once and gives back a plain copy. A NULL array must come with a count
// of 0; Count starts at 99 so that a count left unset is noticed.
std::vector<ListedEntry> ListAndFree() {
  UINTN Count = 99;
  BootOptionEntry *Array = GetBootOptionEntries(&Count);
  if (Array == NULL) {
    EXPECT_EQ(Count, 0u);
    return {};
  }
  auto Out = Listed(Array, Count);
  EXPECT_EQ(FreeBootOptionEntries(Array, Count), EFI_SUCCESS);
  return Out;
}

TEST_F(LoadOptionStoreTest, ListPutsBootNextFirstAndMarksItsRecords) {
  for (unsigned Number : {0, 2, 5}) {
    store.SetOption(Number);
  }
  store.SetOrder(u"BootOrder", {0, 2, 5});
  store.SetBootNext(2);
  // Option 2 is listed twice, at the front for BootNext and again at its place in the order, and
  // both records are marked. Each holds its own copy of the parts, as the array is freed record by
  // record.
  EXPECT_EQ(ListAndFree(), (std::vector<ListedEntry>{{2, true}, {0, false}, {2, true}, {5, false}}));

  fw.Variables().Remove(u"BootOrder", gEfiGlobalVariableGuid);
  EXPECT_EQ(ListAndFree(), (std::vector<ListedEntry>{{2, true}}));

  fw.Variables().Remove(u"BootNext", gEfiGlobalVariableGuid);
  EXPECT_EQ(ListAndFree(), (std::vector<ListedEntry>{}));
  EXPECT_EQ(GetBootOptionEntries(NULL), nullptr);
  // Listing neither consumes BootNext nor rewrites an intact order. Presets and removals made by
  // the test are not part of this write count.
  EXPECT_EQ(store.Writes(), 0u);
}

TEST_F(LoadOptionStoreTest, ListReadsWholeEntriesOfOddVariables) {
  store.SetOption(1);
  // Exists so that a misread entry would appear in the list instead of vanishing as a missing
  // option. Boot0001 does the same for the one-byte BootNext: read as 1, it would add a marked
  // record.
  store.SetOption(0x0201);
  store.SetGlobal(u"BootOrder", Bytes{1, 0, 2});  // a stray byte, not entry 0x0201
  store.SetGlobal(u"BootNext", Bytes{1});           // too short to hold a number
  EXPECT_EQ(ListAndFree(), (std::vector<ListedEntry>{{1, false}}));
  EXPECT_EQ(store.Writes(), 0u);
}

// Unreadable options leave BootOrder (and the vendor record); their
// variables stay for whoever wants to look at them.
TEST_F(LoadOptionStoreTest, ListDropsUnreadableOptionsFromTheOrders) {
  store.SetOption(1);
  store.SetOption(4);
  Bytes Malformed = OptionImage().Build();
  Malformed[4] = 0xFF;  // FilePathListLength past the data
  store.SetGlobal(BootName(3), Malformed);
  store.SetOrder(u"BootOrder", {1, 2, 3, 4});  // Boot0002 is missing
  // The record lists the options in the reverse of BootOrder, so the removals have to find them by
  // number and not by position.
  store.SetVendorOrder(VendorOrderOf({4, 3, 2, 1}, {4, 3, 2, 1}));

  EXPECT_EQ(ListAndFree(), (std::vector<ListedEntry>{{1, false}, {4, false}}));
  EXPECT_EQ(store.Order(), (std::vector<uint16_t>{1, 4}));
  auto Record = store.VendorOrder();
  ASSERT_TRUE(Record);
  EXPECT_EQ(NumbersOf(*Record), (std::vector<uint16_t>{4, 1}));
  // The ordering bytes are renumbered without gaps: 4, 3, 2, 1 over four options becomes 2, 1 over
  // the two that remain.
  EXPECT_EQ(Record->Sequence[0], 2);
  EXPECT_EQ(Record->Sequence[1], 1);
  EXPECT_EQ(store.Get(BootName(3)), Malformed);
}

// A listed option whose read fails for another reason than its absence (a
// transient device error) is not booted this time but stays listed, with
// its place and enable switch in the vendor order, for when it reads again.
TEST_F(LoadOptionStoreTest, ListKeepsOptionsThatFailToReadInTheOrders) {
  for (unsigned Number : {1, 2, 4}) {
    store.SetOption(Number);
  }
  store.SetOrder(u"BootOrder", {1, 2, 3, 4});  // Boot0003 is missing
  store.SetBootNext(2);
  store.SetVendorOrder(VendorOrderOf({4, 3, 2, 1}, {4, 3, 2, 1}));
  // Boot0002 is named by BootNext as well, so its failing read must keep it from both places in
  // the list, while the missing Boot0003 is the only one to leave the orders.
  fw.Variables().FailReadsOf(BootName(2), EFI_DEVICE_ERROR);
  EXPECT_EQ(ListAndFree(), (std::vector<ListedEntry>{{1, false}, {4, false}}));
  EXPECT_EQ(store.Order(), (std::vector<uint16_t>{1, 2, 4}));
  auto Record = store.VendorOrder();
  ASSERT_TRUE(Record);
  EXPECT_EQ(NumbersOf(*Record), (std::vector<uint16_t>{4, 2, 1}));
  // The switches start as 1, 2, 3, 4 for options 4, 3, 2, 1. Removing option 3 leaves 1, 3, 4, so
  // index 1 now holds the 3 that belonged to option 2.
  EXPECT_EQ(Record->OptionEnabled[1], 3);  // Boot0002's switch, moved down with it

  fw.Variables().ClearReadFailures();
  EXPECT_EQ(ListAndFree(), (std::vector<ListedEntry>{{2, true}, {1, false}, {2, true}, {4, false}}));
}

// An end node longer than four bytes or a file name without its NUL does
// not make an option malformed: it stays listed, with its enable switch in
// the vendor order, and its entry holds the path in the library's form.
TEST_F(LoadOptionStoreTest, ListKeepsOptionsWithLongEndNodesOrUnterminatedNames) {
  OptionImage LongEnd;
  LongEnd.FilePath = DiskPath();
  // Cuts off the 4-byte end node so that the 8-byte one added next takes its place.
  LongEnd.FilePath.resize(LongEnd.FilePath.size() - 4);
  Append(LongEnd.FilePath, Node(0x7F, 0xFF, {0, 0, 0, 0}));
  store.SetOption(1, LongEnd);
  OptionImage NoNul;
  NoNul.FilePath = Node(4, 4, {'x', 0, '.', 0, 'e', 0});
  Append(NoNul.FilePath, EndNode());
  store.SetOption(2, NoNul);
  store.SetOrder(u"BootOrder", {1, 2});
  store.SetVendorOrder(VendorOrderOf({2, 1}, {1, 2}));

  UINTN Count = 0;
  BootOptionEntry *Array = GetBootOptionEntries(&Count);
  // Has to stop the test on a mismatch, since both elements are read below.
  ASSERT_EQ(Count, 2u);
  auto PathOf = [](const BootOptionEntry &E) {
    const auto *P = reinterpret_cast<const uint8_t *>(E.FilePath);
    // The size comes from the library's own walk to the end node, so the comparison also shows
    // that the copy is in a form the library can measure.
    return Bytes(P, P + GetDevicePathSize(E.FilePath));
  };
  EXPECT_EQ(PathOf(Array[0]), DiskPath());
  Bytes Terminated = Node(4, 4, {'x', 0, '.', 0, 'e', 0, 0, 0});
  Append(Terminated, EndNode());
  EXPECT_EQ(PathOf(Array[1]), Terminated);
  FreeBootOptionEntries(Array, Count);
  EXPECT_EQ(store.Order(), (std::vector<uint16_t>{1, 2}));
  auto Record = store.VendorOrder();
  ASSERT_TRUE(Record);
  EXPECT_EQ(NumbersOf(*Record), (std::vector<uint16_t>{2, 1}));
  // Only the copies in memory are changed; the stored variables keep the form in which they were
  // found.
  EXPECT_EQ(store.Writes(), 0u);
}

TEST_F(LoadOptionStoreTest, ListOfOnlyUnreadableOptionsIsEmpty) {
  store.SetOrder(u"BootOrder", {7, 8});
  store.SetBootNext(9);
  EXPECT_EQ(ListAndFree(), (std::vector<ListedEntry>{}));
  // When the last number is dropped, the order variable is gone altogether instead of staying
  // behind with no entries.
  EXPECT_FALSE(store.Order());
}

// With any allocation failing, the list is either complete or NULL, and no
// readable option ever leaves BootOrder.
TEST_F(LoadOptionStoreTest, ListSweepOfAllocationFailuresRemovesNothing) {
  std::vector<uint16_t> Order = {3, 1, 6, 2};
  auto Setup = [&](sim::Firmware &Fw) {
    Store S{Fw};
    for (unsigned Number : {1, 2, 3, 6}) {
      OptionImage Image;
      // Option n carries n bytes of value n, so the options differ in the size of their data.
      Image.OptionalData = Bytes(Number, (uint8_t)Number);
      S.SetOption(Number, Image);
    }
    // Reachable through BootNext alone, so BootOrder must neither lose an entry nor gain 5.
    S.SetOption(5);
    S.SetOrder(u"BootOrder", {3, 1, 6, 9, 2});  // Boot0009 is missing
    S.SetBootNext(5);
  };
  std::vector<ListedEntry> Full = {{5, true}, {3, false}, {1, false}, {6, false}, {2, false}};
  auto Operation = [&](sim::Firmware &Fw) {
    UINTN Count = 0;
    BootOptionEntry *Array = GetBootOptionEntries(&Count);
    // A shortened list is not an accepted outcome: a caller could not tell it from a complete one
    // and would miss options that are still stored.
    if (Array != NULL) {
      EXPECT_EQ(Listed(Array, Count), Full);
      FreeBootOptionEntries(Array, Count);
    } else {
      EXPECT_EQ(Count, 0u);
    }
  };
  auto Check = [&](sim::Firmware &Fw, uint64_t Failed) {
    auto After = Store{Fw}.Order();
    ASSERT_TRUE(After);
    // The missing option may or may not have been dropped before the failure.
    std::vector<uint16_t> Kept = *After;
    // If 9 is still listed, it is taken out at index 3, which gives {3, 1, 6, 2}, the same as
    // after a completed clean-up. Other contents are compared as they are, so a lost or moved
    // readable option fails the check.
    if (Kept == std::vector<uint16_t>{3, 1, 6, 9, 2}) {
      Kept.erase(Kept.begin() + 3);
    }
    EXPECT_EQ(Kept, Order) << "allocation " << Failed;
  };
  auto Result = sim::SweepAllocationFailures(Setup, Operation, Check);
  // A lower bound, so that the sweep cannot pass by running hardly at all, while the exact number
  // of allocations stays open.
  EXPECT_GT(Result.Runs, 10u);
}

TEST_F(LoadOptionStoreTest, AddSweepOfAllocationFailuresKeepsOrderAndOptionConsistent) {
  // With 0 and 1 listed and no BootNext, the added option is number 2, the name the check looks
  // for.
  auto Setup = [](sim::Firmware &Fw) { Store{Fw}.SetOrder(u"BootOrder", {0, 1}); };
  auto Operation = [](sim::Firmware &) {
    EntryImage Image;
    Image.OptionalData = {1, 2, 3};
    EFI_STATUS Status = AddLoadOption(Image.Get());
    EXPECT_TRUE(Status == EFI_SUCCESS || Status == EFI_OUT_OF_RESOURCES);
  };
  auto Check = [](sim::Firmware &Fw, uint64_t Failed) {
    Store S{Fw};
    // Three entries mean that 2 was appended. Whichever allocation failed, the number must be
    // listed exactly when Boot0002 exists: an order naming a missing option and an option no order
    // names both fail.
    bool Listed = S.Order()->size() == 3;
    EXPECT_EQ(Listed, S.Get(u"Boot0002").has_value()) << "allocation " << Failed;
  };
  sim::SweepAllocationFailures(Setup, Operation, Check);
}

}  // namespace
