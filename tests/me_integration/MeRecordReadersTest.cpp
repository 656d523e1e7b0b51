// The pure readers of the engine's records, over named corrupt fixtures:
// whatever sizes a policy table or a HOB states, nothing outside the bytes
// given is read (each fixture is an exact-size block under ASan) and a
// block is found only where it lies wholly inside the table.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MePolicyStandIn.h"
#include "MeRecordReaders.h"

namespace {

using Bytes = std::vector<uint8_t>;

const EFI_GUID kOtherBlock = {0x1d2c3b4a, 0x5e6f, 0x4a0b, {0x8c, 0x1d, 0x2e, 0x3f, 0x40, 0x51, 0x62, 0x73}};

// Copies bytes instead of writing through a cast pointer, so Offset need not be aligned for T. It
// checks no bounds: Offset + sizeof(T) must lie within B.
template <class T> void Put(Bytes &B, size_t Offset, T Value) { std::memcpy(B.data() + Offset, &Value, sizeof(T)); }

// Takes the table by value and changes only the size it states; the number of bytes and the
// caller's fixture stay as they are.
Bytes WithSize(Bytes Table, UINT16 TableSize) {
  Put(Table, offsetof(MePolicyTableHeader, TableSize), TableSize);
  return Table;
}
Bytes WithCount(Bytes Table, UINT16 Count) {
  Put(Table, offsetof(MePolicyTableHeader, NumberOfBlocks), Count);
  return Table;
}
Bytes WithBlockSize(Bytes Table, size_t BlockAt, UINT16 Size) {
  Put(Table, BlockAt + offsetof(MePolicyBlockHeader, Size), Size);
  return Table;
}

// The walk over an exact-size copy of Table: the offset found, if any.
std::optional<UINTN> Find(const Bytes &Table) {
  // A vector that was shortened, as FlagsCut is, can keep spare capacity in which a read past the
  // end might go unnoticed; this block has none.
  auto Block = std::make_unique<uint8_t[]>(Table.size());
  // An empty vector may give a null data pointer, which memcpy must not get even for a length of
  // 0.
  if (!Table.empty()) {
    std::memcpy(Block.get(), Table.data(), Table.size());
  }
  UINTN Offset = 0;
  ByteReader View = MePolicyTableBytes(ByteReader(Block.get(), Table.size()));
  if (!FindMePolicyBlock(View, gAmtPolicyBlockGuid, sizeof(AmtPolicyBlock), &Offset)) {
    return std::nullopt;
  }
  return Offset;
}

struct PolicyCase {
  std::string Name;
  Bytes Table;
  std::optional<UINTN> Found;
};

TEST(MeRecordReadersTest, PolicyBlockWalkStaysInsideTheTable) {
  using sim::MePolicyStandIn;
  const Bytes Amt = MePolicyStandIn::AmtBlock(0x10);
  const Bytes Good = MePolicyStandIn::Table({MePolicyStandIn::OtherBlock(kOtherBlock, 40), Amt});
  // The header takes 36 bytes and the block in front 40, so the AMT block starts at 76, the offset
  // Find must return.
  const size_t Second = 36 + 40;
  Bytes FlagsCut = Good;
  FlagsCut.resize(Good.size() - 2);
  // A front block of size 0 would keep the walk at offset 36, so it ends the search, as does one
  // smaller than its header or running past the end. A count that is too large does not spoil a
  // match, and without one the walk ends with no result. For the AMT block itself, 28 leaves out
  // the flags word and 33 claims more than the table holds.
  const std::vector<PolicyCase> Cases = {
      {"AMT block behind another block", Good, Second},
      {"AMT block first", MePolicyStandIn::Table({Amt}), 36},
      {"block count 0", WithCount(Good, 0), std::nullopt},
      {"count stops before the AMT block", WithCount(Good, 1), std::nullopt},
      {"count larger than the blocks that fit", WithCount(Good, 0xFFFF), Second},
      {"count larger, no AMT block", WithCount(MePolicyStandIn::Table({MePolicyStandIn::OtherBlock(kOtherBlock, 40)}), 9),
       std::nullopt},
      {"table size ends inside the AMT block's flags word", WithSize(Good, UINT16(Good.size() - 2)), std::nullopt},
      {"table size ends inside the AMT block's header", WithSize(Good, UINT16(Second + 10)), std::nullopt},
      {"table size ends where the AMT block starts", WithSize(Good, UINT16(Second)), std::nullopt},
      {"first block starts beyond the table size", WithSize(Good, 32), std::nullopt},
      {"table size too small for the block count", WithSize(Good, 30), std::nullopt},
      {"table size larger than the bytes there", WithSize(FlagsCut, UINT16(Good.size() + 100)), std::nullopt},
      {"block size 0 in front", WithBlockSize(Good, 36, 0), std::nullopt},
      {"block size smaller than its header", WithBlockSize(Good, 36, 8), std::nullopt},
      {"block size runs past the table", WithBlockSize(Good, 36, 0xFFF0), std::nullopt},
      {"AMT block too small for its flags word", WithBlockSize(MePolicyStandIn::Table({Amt}), 36, 28), std::nullopt},
      {"AMT block size runs past the table", WithBlockSize(MePolicyStandIn::Table({Amt}), 36, 33), std::nullopt},
      {"header alone", Bytes(Good.begin(), Good.begin() + 36), std::nullopt},
      {"two bytes", Bytes{0x00, 0x40}, std::nullopt},
      {"empty", Bytes{}, std::nullopt},
  };
  for (const auto &C : Cases) {
    EXPECT_EQ(Find(C.Table), C.Found) << C.Name;
  }
}

TEST(MeRecordReadersTest, HobDataShorterThanTheFieldsReadIsAbsent) {
  Bytes Info(sizeof(MeInfoHobData), 0);
  // Only bits 8 to 11 are read: 0xFFFFF5FF shifted right by 8 gives 0xFFFFF5, whose low four bits
  // are 5. The bits around them are set, so a wrong shift or a wider mask gives another value.
  Put<UINT32>(Info, offsetof(MeInfoHobData, Info), 0xFFFFF5FF);
  UINT8 Availability = 0xEE;
  EXPECT_TRUE(MeAvailabilityFromInfoHob(ByteReader(Info.data(), Info.size()), &Availability));
  EXPECT_EQ(Availability, 0x5);
  // The marker 0xEE shows that a refused read leaves the caller's variable as it was.
  Availability = 0xEE;
  EXPECT_FALSE(MeAvailabilityFromInfoHob(ByteReader(Info.data(), 31), &Availability));
  EXPECT_EQ(Availability, 0xEE);

  Bytes Platform(sizeof(MePlatformHobData) + 4, 0);
  // The result points into the bytes given, not to a copy, so it is valid only as long as they
  // are. Four bytes more than the structure needs are accepted.
  EXPECT_EQ(MePlatformHobFromData(ByteReader(Platform.data(), Platform.size())),
            reinterpret_cast<const MePlatformHobData *>(Platform.data()));
  EXPECT_NE(MePlatformHobFromData(ByteReader(Platform.data(), 36)), nullptr);
  EXPECT_EQ(MePlatformHobFromData(ByteReader(Platform.data(), 35)), nullptr) << "BIOS timeout cut";
  EXPECT_EQ(MePlatformHobFromData(ByteReader(Platform.data(), 29)), nullptr);
  EXPECT_EQ(MePlatformHobFromData(ByteReader()), nullptr);
}

TEST(MeRecordReadersTest, PchClassesByDeviceId) {
  // Class 3 is also the answer for 0x0000 and 0xFFFF. It turns up between close neighbours too:
  // 0xA14B gives 1, 0xA14C gives 3 and 0xA14D gives 1, so a plain range check would not do.
  const std::pair<UINT16, UINT32> Cases[] = {
      {0xA141, 1}, {0xA14B, 1}, {0xA14C, 3}, {0xA14D, 1}, {0xA14E, 1}, {0xA14F, 3}, {0xA150, 1},
      {0xA154, 1}, {0xA155, 3}, {0xA156, 1}, {0xA140, 3}, {0xA2C0, 1}, {0xA2C1, 1}, {0xA2C2, 3},
      {0xA2C3, 1}, {0xA2C9, 1}, {0xA2CA, 3}, {0xA2CD, 3}, {0xA2CE, 1}, {0xA2D4, 1}, {0xA2D5, 3},
      {0x9D41, 2}, {0x9D43, 2}, {0x9D44, 3}, {0x9D46, 2}, {0x9D47, 3}, {0x9D48, 2}, {0x9D4B, 2},
      {0x9D4E, 2}, {0x9D50, 2}, {0x9D53, 2}, {0x9D54, 3}, {0x9D56, 2}, {0x9D58, 2}, {0x9D59, 3},
      {0xFFFF, 3}, {0x0000, 3},
  };
  for (auto [Id, Class] : Cases) {
    EXPECT_EQ(PchClassOfDeviceId(Id), Class) << std::hex << Id;
  }
}

}  // namespace
