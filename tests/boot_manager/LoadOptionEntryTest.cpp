// BootOptionEntry records: filling, releasing and the equality search.
#include <gtest/gtest.h>

#include "LoadOptionSimTest.h"
#include "MemoryAllocationLib.h"
#include "Sweep.h"

using namespace oqtest;

namespace {

using LoadOptionEntryTest = LoadOptionTest;

// Fills one record twice: first with every part present, then with the optional ones absent. A
// part counts as copied when its pointer differs from the argument while its bytes match.
TEST_F(LoadOptionEntryTest, InitializeCopiesEveryPart) {
  Bytes Path = DiskPath();
  uint8_t Data[] = {9, 8, 7};
  LoadOptionTrailer Trailer = {0x00000010, 0x12345678};  // a foreign second half
  BootOptionEntry Entry;
  // Poisons the record so that a field the initializer skips keeps 0xCC bytes; otherwise the zero
  // checks on IsBootNext, BootStatus, ExitData and ExitDataSize could pass on leftover stack
  // contents.
  memset(&Entry, 0xCC, sizeof(Entry));
  ASSERT_EQ(InitializeBootOptionEntry(&Entry, 5, OptionTypeDriver, 0x101, u"Shell",
                                      (EFI_DEVICE_PATH_PROTOCOL *)Path.data(), Data, 3, &Trailer),
            EFI_SUCCESS);
  EXPECT_EQ(Entry.OptionNumber, 5u);
  EXPECT_EQ(Entry.OptionType, OptionTypeDriver);
  EXPECT_EQ(Entry.Attributes, 0x101u);
  EXPECT_EQ(std::u16string(Entry.Description), u"Shell");
  EXPECT_NE((void *)Entry.FilePath, (void *)Path.data());
  EXPECT_EQ(memcmp(Entry.FilePath, Path.data(), Path.size()), 0);
  EXPECT_NE(Entry.OptionalData, Data);
  EXPECT_EQ(memcmp(Entry.OptionalData, Data, 3), 0);
  EXPECT_EQ(Entry.OptionalDataSize, 3u);
  // Only the first half of the trailer argument is taken over: 0x10 becomes VendorFlags, while the
  // signature below is the library's own and not the 0x12345678 passed in.
  EXPECT_EQ(Entry.VendorFlags, 0x10u);
  EXPECT_EQ(Entry.Signature, LOAD_OPTION_SIGNATURE);
  EXPECT_FALSE(Entry.IsBootNext);
  EXPECT_EQ(Entry.BootStatus, EFI_SUCCESS);
  EXPECT_EQ(Entry.ExitData, nullptr);
  EXPECT_EQ(Entry.ExitDataSize, 0u);
  FreeBootOptionEntry(&Entry);

  // An empty description is a valid one, unlike the NULL refused in the next test. Without
  // optional data and trailer the fields become NULL and 0, yet the record is still signed.
  ASSERT_EQ(InitializeBootOptionEntry(&Entry, OPTION_NUMBER_UNASSIGNED, OptionTypeBoot, 1, u"",
                                      (EFI_DEVICE_PATH_PROTOCOL *)Path.data(), NULL, 0, NULL),
            EFI_SUCCESS);
  EXPECT_EQ(Entry.OptionalData, nullptr);
  EXPECT_EQ(Entry.VendorFlags, 0u);
  EXPECT_EQ(Entry.Signature, LOAD_OPTION_SIGNATURE);
  FreeBootOptionEntry(&Entry);
}

TEST_F(LoadOptionEntryTest, InitializeRefusesMissingParts) {
  Bytes Path = DiskPath();
  auto *FilePath = (EFI_DEVICE_PATH_PROTOCOL *)Path.data();
  uint8_t Data[] = {1};
  BootOptionEntry Entry;
  EXPECT_EQ(InitializeBootOptionEntry(&Entry, 1, 0, 1, NULL, FilePath, NULL, 0, NULL), EFI_INVALID_PARAMETER);
  EXPECT_EQ(InitializeBootOptionEntry(&Entry, 1, 0, 1, u"A", NULL, NULL, 0, NULL), EFI_INVALID_PARAMETER);
  // Data pointer and size must agree: NULL with size 1 and a buffer with size 0 are both refused,
  // while NULL with 0 was accepted above.
  EXPECT_EQ(InitializeBootOptionEntry(&Entry, 1, 0, 1, u"A", FilePath, NULL, 1, NULL), EFI_INVALID_PARAMETER);
  EXPECT_EQ(InitializeBootOptionEntry(&Entry, 1, 0, 1, u"A", FilePath, Data, 0, NULL), EFI_INVALID_PARAMETER);
  EXPECT_EQ(InitializeBootOptionEntry(NULL, 1, 0, 1, u"A", FilePath, NULL, 0, NULL), EFI_INVALID_PARAMETER);
}

TEST_F(LoadOptionEntryTest, InitializeSweepLeaksNothing) {
  auto Operation = [](sim::Firmware &) {
    Bytes Path = DiskPath();
    uint8_t Data[] = {1, 2};
    BootOptionEntry Entry;
    EFI_STATUS Status = InitializeBootOptionEntry(&Entry, 1, 0, 1, u"Disk", (EFI_DEVICE_PATH_PROTOCOL *)Path.data(),
                                                  Data, 2, NULL);
    // On failure nothing is freed here, so releasing the parts copied before the failing
    // allocation is left to InitializeBootOptionEntry.
    if (Status == EFI_SUCCESS) {
      FreeBootOptionEntry(&Entry);
    } else {
      EXPECT_EQ(Status, EFI_OUT_OF_RESOURCES);
    }
  };
  EXPECT_EQ(sim::SweepAllocationFailures([](sim::Firmware &) {}, Operation).Runs, 3u);
}

// ExitData belongs to whoever started the image; the entry does not free it.
TEST_F(LoadOptionEntryTest, FreeReleasesOwnPartsOnly) {
  Bytes Path = DiskPath();
  BootOptionEntry Entry;
  ASSERT_EQ(InitializeBootOptionEntry(&Entry, 1, 0, 1, u"A", (EFI_DEVICE_PATH_PROTOCOL *)Path.data(), NULL, 0, NULL),
            EFI_SUCCESS);
  // Taken from the simulated pool, so that the pool can tell below whether the release touched it.
  Entry.ExitData = (CHAR16 *)AllocateZeroPool(8);
  Entry.ExitDataSize = 8;
  EXPECT_EQ(FreeBootOptionEntry(&Entry), EFI_SUCCESS);
  EXPECT_EQ(Entry.Description, nullptr);
  EXPECT_EQ(Entry.FilePath, nullptr);
  EXPECT_EQ(Entry.OptionalData, nullptr);
  EXPECT_TRUE(fw.Pool().IsLive(Entry.ExitData));
  FreePool(Entry.ExitData);
  EXPECT_EQ(FreeBootOptionEntry(NULL), EFI_NOT_FOUND);
  EXPECT_EQ(FreeBootOptionEntries(NULL, 3), EFI_NOT_FOUND);
}

TEST_F(LoadOptionEntryTest, FindComparesWhatMakesAnOptionTheSame) {
  // The key is at the end of a pool block of exactly its size, so that a
  // comparison over too many bytes would be caught.
  auto Make = [](const std::function<void(EntryImage &)> &Change) {
    EntryImage Image(1);
    Image.OptionalData = {1, 2};
    Change(Image);
    // Get() has to come after the change, because it takes its pointers and the data size from the
    // strings and vectors the change may have replaced.
    BootOptionEntry *Source = Image.Get();
    BootOptionEntry Entry;
    // Copies into pool memory, since Image ends with this lambda; the caller owns the returned
    // record's parts and must free them.
    EXPECT_EQ(InitializeBootOptionEntry(&Entry, Source->OptionNumber, Source->OptionType, Source->Attributes,
                                        Source->Description, Source->FilePath, Source->OptionalData,
                                        Source->OptionalDataSize, &Source->VendorFlags),
              EFI_SUCCESS);
    return Entry;
  };
  Bytes ShortPath = Node(0x02, 0x01, {0xD0, 0x41, 0x03, 0x0A, 0, 0, 0, 0});
  Append(ShortPath, EndNode());
  Bytes LongerPath = DiskPath();
  // The inserted node is 4 header bytes plus 4 of payload, matching its length field 0x08, so the
  // path stays well formed and differs from the key's only from the old end node on.
  LongerPath.insert(LongerPath.end() - 4, {0x04, 0x04, 0x08, 0x00, 'a', 0, 0, 0});  // one more node before the end

  struct Case {
    const char *Name;
    std::function<void(EntryImage &)> Change;
    // Expected when the last argument is TRUE; the next field is for FALSE. Only the case with
    // Attributes 0 tells them apart: no match with TRUE, index 1 with FALSE.
    bool EqualWithAttributes;
    bool EqualWithoutAttributes;
  } Cases[] = {
      {"same", [](EntryImage &) {}, true, true},
      {"other number and vendor flags", [](EntryImage &I) { I.Entry.OptionNumber = 9; I.Entry.VendorFlags = 4; },
       true, true},
      {"other attributes", [](EntryImage &I) { I.Entry.Attributes = 0; }, false, true},
      {"other type", [](EntryImage &I) { I.Entry.OptionType = OptionTypeDriver; }, false, false},
      {"other description", [](EntryImage &I) { I.Description = u"Disk2"; }, false, false},
      {"description prefix", [](EntryImage &I) { I.Description = u"Dis"; }, false, false},
      {"shorter path", [&](EntryImage &I) { I.FilePath = ShortPath; }, false, false},
      {"longer path", [&](EntryImage &I) { I.FilePath = LongerPath; }, false, false},
      {"other optional data", [](EntryImage &I) { I.OptionalData = {1, 3}; }, false, false},
      {"longer optional data", [](EntryImage &I) { I.OptionalData = {1, 2, 0}; }, false, false},
      {"no optional data", [](EntryImage &I) { I.OptionalData.clear(); }, false, false},
  };
  BootOptionEntry Key = Make([](EntryImage &) {});
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    // The unrelated element comes first so that a match is reported as index 1 and cannot be
    // mistaken for a default of 0.
    BootOptionEntry Array[2] = {Make([](EntryImage &I) { I.Description = u"unrelated"; }), Make(C.Change)};
    EXPECT_EQ(FindBootOptionEntry(&Key, Array, 2, TRUE), C.EqualWithAttributes ? 1u : MAX_UINTN);
    EXPECT_EQ(FindBootOptionEntry(&Key, Array, 2, FALSE), C.EqualWithoutAttributes ? 1u : MAX_UINTN);
    for (auto &Element : Array) {
      FreeBootOptionEntry(&Element);
    }
  }
  EXPECT_EQ(FindBootOptionEntry(&Key, NULL, 2, TRUE), MAX_UINTN);
  EXPECT_EQ(FindBootOptionEntry(NULL, &Key, 1, TRUE), MAX_UINTN);
  // The key would match itself, so only the count of 0 keeps it from being found.
  EXPECT_EQ(FindBootOptionEntry(&Key, &Key, 0, TRUE), MAX_UINTN);
  FreeBootOptionEntry(&Key);
}

}  // namespace
