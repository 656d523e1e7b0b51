// The El Torito checks over the bytes of one block: a boot record volume
// descriptor and the first block of a boot catalog, sound and corrupt.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Disks.h"
#include "legacy/ElToritoCheck.h"

namespace {

using Block = std::vector<uint8_t>;

// Builds a descriptor the check accepts. The default LBA has four different bytes, so a wrong byte
// order shows: bytes 71 to 74 become 78 56 34 12.
Block BootRecord(uint32_t CatalogLba = 0x12345678) {
  Block B(2048, 0);
  memcpy(&B[1], "CD001", 5);
  B[6] = 1;
  // The 23 letters fill bytes 7 to 29, and the zeros behind them pad the field.
  memcpy(&B[7], "EL TORITO SPECIFICATION", 23);
  for (int Byte = 0; Byte < 4; Byte++) {
    B[71 + Byte] = (uint8_t)(CatalogLba >> (8 * Byte));
  }
  return B;
}

// The least a catalog needs here: header ID 1, the key bytes 55 AA and the bootable mark 0x88 at
// byte 32. Bytes 28 and 29, the checksum, stay zero, so the accepted case does not depend on a
// valid sum.
Block Catalog() {
  Block B(2048, 0);
  B[0] = 1;
  B[30] = 0x55;
  B[31] = 0xAA;
  B[32] = 0x88;
  return B;
}

struct BlockCase {
  const char *Name;
  std::function<Block()> Make;
  // As 0 stands for the whole block, a size of zero cannot be expressed; the case called Empty
  // passes 1 byte.
  size_t Size;  // bytes handed to the check (0: the whole block)
  bool Accepted;
};
// GoogleTest finds this by its name and prints the case name in place of the raw bytes of the
// struct.
void PrintTo(const BlockCase &C, std::ostream *Out) { *Out << C.Name; }

// Returns a maker and not a block. Make, Offset and Value are captured by copy, so the result
// stays usable after this call and builds a fresh block for each test.
std::function<Block()> Changed(std::function<Block()> Make, size_t Offset, uint8_t Value) {
  return [=] {
    Block B = Make();
    B[Offset] = Value;
    return B;
  };
}

class BootRecordCheck : public ::testing::TestWithParam<BlockCase> {};

TEST_P(BootRecordCheck, FindsTheCatalogOnlyInASoundDescriptor) {
  Block B = GetParam().Make();
  // The marker shows whether the output was written: a refused block must leave it as it was.
  UINT32 Lba = 0xAAAAAAAA;
  size_t Size = GetParam().Size != 0 ? GetParam().Size : B.size();
  EXPECT_EQ(ElToritoBootCatalogLba(B.data(), Size, &Lba), GetParam().Accepted);
  EXPECT_EQ(Lba, GetParam().Accepted ? 0x12345678u : 0xAAAAAAAAu);
}

// The LBA ends at byte 74, so 75 bytes suffice and 74 do not. Offset 5 is the last character of
// the standard ID and 29 the last letter of the system ID, which shows that both are compared in
// full. The lambdas are needed because BootRecord takes a parameter, and its default does not
// carry over to a function pointer.
INSTANTIATE_TEST_SUITE_P(
    Blocks, BootRecordCheck,
    ::testing::Values(BlockCase{"Sound", [] { return BootRecord(); }, 0, true},
                      BlockCase{"JustLongEnough", [] { return BootRecord(); }, 75, true},
                      BlockCase{"CutBeforeTheLba", [] { return BootRecord(); }, 74, false},
                      BlockCase{"CutInTheSystemId", [] { return BootRecord(); }, 20, false},
                      BlockCase{"Empty", [] { return BootRecord(); }, 1, false},
                      BlockCase{"OtherStandardId", Changed([] { return BootRecord(); }, 5, '2'), 0, false},
                      BlockCase{"StandardIdOneByteOff", Changed([] { return BootRecord(); }, 1, 'D'), 0, false},
                      BlockCase{"LowerCaseSystemId", Changed([] { return BootRecord(); }, 7, 'e'), 0, false},
                      BlockCase{"SystemIdLastLetter", Changed([] { return BootRecord(); }, 29, 'X'), 0, false},
                      BlockCase{"Zeros", [] { return Block(2048, 0); }, 0, false},
                      BlockCase{"AllOnes", [] { return Block(2048, 0xFF); }, 0, false}),
    [](const auto &Info) { return std::string(Info.param.Name); });

class CatalogCheck : public ::testing::TestWithParam<BlockCase> {};

TEST_P(CatalogCheck, AcceptsABootableDefaultEntryOnly) {
  Block B = GetParam().Make();
  size_t Size = GetParam().Size != 0 ? GetParam().Size : B.size();
  EXPECT_EQ(IsBootableBootCatalog(B.data(), Size), GetParam().Accepted);
}

// The last byte needed is the mark at offset 32, so 33 bytes are enough and 32 are not.
INSTANTIATE_TEST_SUITE_P(
    Blocks, CatalogCheck,
    ::testing::Values(BlockCase{"Sound", Catalog, 0, true}, BlockCase{"JustLongEnough", Catalog, 33, true},
                      BlockCase{"CutBeforeTheIndicator", Catalog, 32, false},
                      BlockCase{"NotBootable", Changed(Catalog, 32, 0x00), 0, false},
                      BlockCase{"OtherHeaderId", Changed(Catalog, 0, 0x91), 0, false},
                      BlockCase{"KeyBytesSwapped",
                                [] {
                                  Block B = Catalog();
                                  // Both key values are present but in the wrong places, so each
                                  // position has to be checked.
                                  std::swap(B[30], B[31]);
                                  return B;
                                },
                                0, false},
                      BlockCase{"Zeros", [] { return Block(2048, 0); }, 0, false}),
    [](const auto &Info) { return std::string(Info.param.Name); });

// Runs both checks in sequence on a simulated disc, so the hand-made blocks above and the media
// used by other tests cannot drift apart unnoticed.
TEST(ElToritoCheck, ReadsTheMediaTheFixturesWrite) {
  sim::DiskImage Disc = sim::ElToritoMedia({.CatalogLba = 23});
  auto Record = Disc.Read(EL_TORITO_BOOT_RECORD_LBA, Disc.BlockSize);
  UINT32 Lba = 0;
  // An ASSERT, since the LBA found here picks the block read next.
  ASSERT_TRUE(ElToritoBootCatalogLba(Record.data(), Record.size(), &Lba));
  EXPECT_EQ(Lba, 23u);
  auto First = Disc.Read(Lba, Disc.BlockSize);
  EXPECT_TRUE(IsBootableBootCatalog(First.data(), First.size()));
  UINT32 Unused;
  // A null buffer is refused even though the size given with it is plausible.
  EXPECT_FALSE(ElToritoBootCatalogLba(NULL, 2048, &Unused));
  EXPECT_FALSE(IsBootableBootCatalog(NULL, 2048));
}

}  // namespace
