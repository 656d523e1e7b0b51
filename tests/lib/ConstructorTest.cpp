// What the library constructor records from the configuration table, on a
// machine that has nothing but pool: the HOB list walk, and port, MMIO and
// physical access without the host seam.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "HobLib.h"
#include "ImageEntry.h"
#include "IoLib.h"
#include "MemoryAllocationLib.h"
#include "TestPool.h"
#include "UefiLib.h"

namespace {

EFI_GUID kGuidA = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
EFI_GUID kGuidB = {0xAAAAAAAA, 0xBBBB, 0xCCCC, {8, 7, 6, 5, 4, 3, 2, 1}};

// HOB lists are 8-byte aligned; build them in UINT64 storage.
class HobList {
public:
  // The name follows the 8-byte generic header, and the data follows the name at offset 24. Raw
  // pads the whole and counts the padding in the length: two data bytes make 26, stored as a
  // 32-byte HOB whose data size reads as 8.
  HobList &Guid(const EFI_GUID &Name, std::vector<UINT8> Data) {
    std::vector<UINT8> H(sizeof(EFI_HOB_GUID_TYPE));
    std::memcpy(H.data() + 8, &Name, sizeof(Name));
    H.insert(H.end(), Data.begin(), Data.end());
    return Raw(EFI_HOB_TYPE_GUID_EXTENSION, H);
  }
  // A HOB of Type whose bytes after the generic header are Body[8...].
  HobList &Raw(UINT16 Type, std::vector<UINT8> Body, int Length = -1) {
    if (Body.size() < 8) Body.resize(8);
    while (Body.size() % 8) Body.push_back(0);
    // Length changes just the number in the header, not the bytes appended, so a test can state a
    // length that disagrees with the HOB's real size. A negative value means the padded size.
    UINT16 L = Length < 0 ? (UINT16)Body.size() : (UINT16)Length;
    std::memcpy(Body.data(), &Type, 2);
    std::memcpy(Body.data() + 2, &L, 2);
    Bytes_.insert(Bytes_.end(), Body.begin(), Body.end());
    return *this;
  }
  HobList &End() { return Raw(EFI_HOB_TYPE_END_OF_HOB_LIST, {}); }
  // The pointer is into Storage_, so it lasts until the next Data() call or the end of this
  // HobList, and HOBs added later don't show in it.
  VOID *Data() {
    Storage_.assign((Bytes_.size() + 7) / 8, 0);
    std::memcpy(Storage_.data(), Bytes_.data(), Bytes_.size());
    return Storage_.data();
  }

private:
  std::vector<UINT8> Bytes_;
  std::vector<UINT64> Storage_;
};

class Constructor : public PoolTest {
protected:
  // Can be called repeatedly, since it rebuilds the system table and runs the constructor again.
  // Tables and System are members because the system table points into Tables and must stay valid
  // after Start returns.
  void Start(VOID *Hobs) {
    Tables.clear();
    if (Hobs != nullptr) Tables.push_back({gEfiHobListGuid, Hobs});
    System = {};
    System.BootServices = testpool::BootServices();
    System.NumberOfTableEntries = Tables.size();
    System.ConfigurationTable = Tables.data();
    ASSERT_EQ(LibraryConstructor(nullptr, &System), EFI_SUCCESS);
  }
  std::vector<EFI_CONFIGURATION_TABLE> Tables;
  EFI_SYSTEM_TABLE System;
};

TEST_F(Constructor, FindsGuidHobs) {
  HobList L;
  L.Raw(EFI_HOB_TYPE_HANDOFF, std::vector<UINT8>(56)).Guid(kGuidA, {1, 2}).Raw(EFI_HOB_TYPE_RESOURCE_DESCRIPTOR,
                                                                               std::vector<UINT8>(48));
  // Eight data bytes need no padding (24 + 8 = 32), which is why the size check on this HOB can
  // expect exactly 8.
  L.Guid(kGuidB, {9, 9, 9, 9, 9, 9, 9, 9}).Guid(kGuidA, {3}).End();
  VOID *List = L.Data();
  Start(List);
  EXPECT_EQ(GetHobList(), List);

  auto *First = static_cast<UINT8 *>(GetFirstGuidHob(&kGuidA));
  ASSERT_NE(First, nullptr);
  // The handoff HOB takes the first 56 bytes.
  EXPECT_EQ(First, static_cast<UINT8 *>(List) + 56);
  EXPECT_EQ(static_cast<const UINT8 *>(GET_GUID_HOB_DATA(First))[1], 2);
  // The search includes the HOB it is given, so it has to start one past First or it would find
  // First again.
  auto *Second = static_cast<UINT8 *>(GetNextGuidHob(&kGuidA, GET_NEXT_HOB(First)));
  ASSERT_NE(Second, nullptr);
  EXPECT_EQ(static_cast<const UINT8 *>(GET_GUID_HOB_DATA(Second))[0], 3);
  EXPECT_EQ(GetNextGuidHob(&kGuidA, GET_NEXT_HOB(Second)), nullptr);

  VOID *B = GetFirstGuidHob(&kGuidB);
  ASSERT_NE(B, nullptr);
  EXPECT_EQ(GET_GUID_HOB_DATA_SIZE(B), 8u);
  EXPECT_NE(GetFirstHob(EFI_HOB_TYPE_RESOURCE_DESCRIPTOR), nullptr);
  EXPECT_EQ(GetFirstHob(EFI_HOB_TYPE_CPU), nullptr);
}

TEST_F(Constructor, CorruptHobLengthsEndTheWalk) {
  struct {
    const char *Name;
    HobList List;
  } Cases[] = {
      {"zero length before the match", HobList().Raw(EFI_HOB_TYPE_CPU, {}, 0).Guid(kGuidB, {}).End()},
      {"length below the header", HobList().Raw(EFI_HOB_TYPE_CPU, {}, 4).Guid(kGuidB, {}).End()},
      // A GUID HOB too short to hold its name is passed over, not read.
      {"GUID HOB without a name", HobList().Raw(EFI_HOB_TYPE_GUID_EXTENSION, {}).End()},
  };
  // In the first two lists a kGuidB HOB lies behind the bad length, so a null result shows that
  // the walk stopped there. Stepping by a length of zero would never advance.
  for (auto &C : Cases) {
    Start(C.List.Data());
    EXPECT_EQ(GetFirstGuidHob(&kGuidB), nullptr) << C.Name;
  }
}

TEST_F(Constructor, NoHobListNoTables) {
  Start(nullptr);
  EXPECT_EQ(GetHobList(), nullptr);
  EXPECT_EQ(GetFirstGuidHob(&kGuidA), nullptr);
  // Starts out non-null, so the null check below proves that the failed lookup cleared it.
  VOID *Table = &Table;
  EXPECT_EQ(EfiGetSystemConfigurationTable(&kGuidA, &Table), EFI_NOT_FOUND);
  EXPECT_EQ(Table, nullptr);
}

// Without the simulator's seam the bus floats high and writes vanish.
TEST_F(Constructor, HardwareAccessWithoutSeam) {
  Start(nullptr);
  EXPECT_EQ(IoRead8(0x64), 0xFF);
  EXPECT_EQ(IoRead16(0x60), 0xFFFF);
  EXPECT_EQ(IoRead32(0xCF8), 0xFFFFFFFFu);
  EXPECT_EQ(IoWrite8(0x72, 0x5A), 0x5A);
  EXPECT_EQ(MmioRead16(0xF8000000), 0xFFFF);
  EXPECT_EQ(MmioRead64(0xF8000000), ~0ull);
  UINT8 Buffer[4] = {1, 2, 3, 4};
  EXPECT_FALSE(CopyFromPhysical(0xF0000, Buffer, sizeof(Buffer)));
  EXPECT_EQ(Buffer[0], 1);
  // The start is 0xFFFFFFFFFFFFFFFE, so adding 4 bytes wraps round to 2.
  EXPECT_FALSE(CopyFromPhysical(~0ull - 1, Buffer, sizeof(Buffer))) << "a range that wraps is refused";
  // Copying nothing succeeds, even where a copy of four bytes from the same address fails.
  EXPECT_TRUE(CopyFromPhysical(0xF0000, Buffer, 0));
}

TEST_F(Constructor, CatSPrintAppends) {
  CHAR16 *Text = CatSPrint(nullptr, u"Boot%04x", 3);
  CHAR16 *More = CatSPrint(Text, u" - %s", u"USB");
  EXPECT_EQ(Utf8(More), "Boot0003 - USB");
  EXPECT_EQ(Utf8(Text), "Boot0003") << "the old string is left alone";
  FreePool(Text);
  FreePool(More);
}

}  // namespace
