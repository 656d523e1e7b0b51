// The HII package reader: every block kind a string package may hold, and a
// named corrupt fixture for each way a package can lie about its bytes.

#include "Bytes.h"
#include "HiiPackageBytes.h"
#include "SimTest.h"

namespace {

// Pure byte formats, on the fixture all host tests share (its leak check).
class HiiPackageTest : public sim::SimTest {};

using sim::ByteWriter;

// A string package of Language whose blocks are Blocks (SIBT_END not added).
std::vector<uint8_t> Package(const std::string &Language, const std::vector<uint8_t> &Blocks) {
  ByteWriter W;
  // Room for the package length and type, which SetPackageHeader fills in once the whole size is
  // known.
  W.Zeros(4);
  // The fixed part is 46 bytes: 4 of package header, 4 of header size, 4 of string offset, 32 of
  // window table and 2 for the language name's ID. With "en-US" and its NUL the header is 52
  // bytes.
  uint32_t HdrSize = uint32_t(46 + Language.size() + 1);
  // The same number is written twice, as header size and as string offset, since the blocks begin
  // right after the tag.
  W.U32(HdrSize).U32(HdrSize).Zeros(32).U16(1).Ascii(Language).Bytes(Blocks);
  std::vector<uint8_t> P = W.Take();
  sim::SetPackageHeader(P, EFI_HII_PACKAGE_STRINGS);
  return P;
}

std::vector<uint8_t> Ucs2Block(uint8_t Type, const std::u16string &Text) {
  ByteWriter W;
  W.U8(Type).Ucs2(Text);
  return W.Take();
}

// The reader keeps a running ID that starts at 1. Text, duplicate and skip blocks move it on,
// extended blocks do not, so a wrong step in one block shows up as shifted IDs in the later ones.
TEST_F(HiiPackageTest, DecodesEveryBlockKind) {
  ByteWriter B;
  B.Bytes(Ucs2Block(SIBT_STRING_UCS2, u"Eins"));                  // 1
  B.U8(SIBT_STRING_UCS2_FONT).U8(1).Ucs2(u"Zwei");               // 2
  B.U8(SIBT_SKIP1).U8(2);                                        // 3, 4 without text
  B.U8(SIBT_STRINGS_UCS2).U16(2).Ucs2(u"F\u00fcnf").Ucs2(u"");   // 5, 6 (empty, present)
  B.U8(SIBT_DUPLICATE).U16(1);                                   // 7 = 1
  B.U8(SIBT_DUPLICATE).U16(4);                                   // 8: duplicate of a skipped ID
  // Skipping 0x100 IDs from 9 makes 0x109 the next one, past what the one-byte count of SIBT_SKIP1
  // could do in a single block.
  B.U8(SIBT_SKIP2).U16(0x100);                                   // 9 .. 0x108
  // The length counts the block's own header: 3 bytes and 2 of data make 5. For EXT2 it is 4 and
  // 3, for EXT4 it is 6 and 1, both 7.
  B.U8(SIBT_EXT1).U8(0x99).U8(5).U8(0xAA).U8(0xBB);              // vendor data, no ID
  B.U8(SIBT_EXT2).U8(SIBT_FONT).U16(7).U8(1).U16(0x10);          // a font block, no ID
  B.U8(SIBT_EXT4).U8(0x99).U32(7).U8(0);
  B.U8(SIBT_STRINGS_UCS2_FONT).U8(1).U16(1).Ucs2(u"Neun");       // 0x109
  B.U8(SIBT_STRING_SCSU).Ascii("Zehn");                          // 0x10A
  B.U8(SIBT_STRINGS_SCSU_FONT).U8(1).U16(2).Ascii("Elf").U8(0x05).Ascii("x");  // 0x10B, 0x10C (window tag)
  B.U8(SIBT_END);
  std::string Why;
  auto P = sim::ParseStringPackage(Package("de-DE", B.Take()), &Why);
  ASSERT_TRUE(P) << Why;
  EXPECT_EQ(P->Language, "de-DE");
  EXPECT_EQ(P->LanguageName, 1);
  // 8 and 0x10C are absent though both use up an ID: one duplicates an ID without text, the other
  // holds a window tag that is not decoded. ID 6 is in the map because empty text is still text.
  std::map<EFI_STRING_ID, std::u16string> Expected = {
      {1, u"Eins"},      {2, u"Zwei"},      {5, u"F\u00fcnf"}, {6, u""},
      {7, u"Eins"},      {0x109, u"Neun"},  {0x10A, u"Zehn"},  {0x10B, u"Elf"}};
  EXPECT_EQ(P->Strings, Expected);
}

TEST_F(HiiPackageTest, CorruptPackagesAreRefused) {
  // Has no SIBT_END, which is the fault that its case below needs.
  const std::vector<uint8_t> Good = Package("en-US", Ucs2Block(SIBT_STRING_UCS2, u"Hi"));
  auto WithEnd = [](std::vector<uint8_t> Blocks) {
    Blocks.push_back(SIBT_END);
    return Package("en-US", Blocks);
  };
  // Starts from a valid package and overwrites one little-endian field, so each such case has a
  // single fault. Offsets: 0 length (3 bytes), 3 type, 4 header size, 8 string offset.
  auto Patched = [&](size_t Offset, uint32_t Value, size_t Size) {
    std::vector<uint8_t> P = WithEnd(Ucs2Block(SIBT_STRING_UCS2, u"Hi"));
    sim::PutLe(P, Offset, Value, Size);
    return P;
  };
  struct Case {
    const char *Name;
    std::vector<uint8_t> Bytes;
  };
  std::vector<uint8_t> Truncated = WithEnd({});
  Truncated.resize(10);
  // Ends in the middle of a code unit: the 'i' lacks its high byte and no NUL follows.
  std::vector<uint8_t> TextCut = Package("en-US", {SIBT_STRING_UCS2, 'H', 0, 'i'});
  // Some values sit close to a limit. Header size 40 is under the fixed 46, and 50 cuts the
  // 52-byte header after "en-U". An EXT1 length of 2 is less than its 3-byte header. Skipping
  // 0xFFFF IDs from 1 puts the next string at 0x10000.
  const Case Cases[] = {
      {"shorter than the header", Truncated},
      {"length beyond the data", Patched(0, 0x400, 3)},
      {"forms package, not strings", Patched(3, EFI_HII_PACKAGE_FORMS, 1)},
      {"header size beyond the package", Patched(4, 0x400, 4)},
      {"header size inside the fixed part", Patched(4, 40, 4)},
      {"string offset beyond the package", Patched(8, 0x400, 4)},
      {"language tag without its NUL", Patched(4, 50, 4)},
      {"no SIBT_END", Good},
      {"string without its NUL", TextCut},
      {"unknown block type", WithEnd({0x50})},
      {"extended block shorter than its header", WithEnd({SIBT_EXT1, 0x99, 2})},
      {"extended block past the end", WithEnd({SIBT_EXT2, 0x99, 0x00, 0x10})},
      {"skip count cut off", Package("en-US", {SIBT_SKIP2, 0x01})},
      {"string beyond ID 0xFFFF", WithEnd({SIBT_SKIP2, 0xFF, 0xFF, SIBT_STRING_UCS2, 'x', 0, 0, 0})},
      {"count of strings beyond the data", WithEnd({SIBT_STRINGS_UCS2, 0xFF, 0xFF, 'x', 0, 0, 0})},
  };
  for (const Case &C : Cases) {
    std::string Why;
    EXPECT_FALSE(sim::ParseStringPackage(C.Bytes, &Why)) << C.Name;
    // A refusal must also give its reason.
    EXPECT_FALSE(Why.empty()) << C.Name;
  }
}

TEST_F(HiiPackageTest, WriterOutputReadsBackWithGapsAndRuns) {
  // The gaps differ in size: 4 to 8 is short, while 10 to 0x1FF is 502 IDs, more than a one-byte
  // skip count holds. The empty ID 3 must come back as a string and not as a gap.
  sim::StringPackage P{"fr-FR", 1, {{1, u"Fran\u00e7ais"}, {2, u"Deux"}, {3, u""}, {9, u"Neuf"}, {0x200, u"Fin"}}};
  auto Back = sim::ParseStringPackage(sim::BuildStringPackage(P));
  ASSERT_TRUE(Back);
  EXPECT_EQ(Back->Language, P.Language);
  EXPECT_EQ(Back->Strings, P.Strings);
}

TEST_F(HiiPackageTest, PackageListsAreSplitAndCheckedToTheirEnd) {
  EFI_GUID Guid = sim::GuidFromText("9d8243e8-8381-453d-aceb-c350ee7757ca");
  auto En = sim::BuildStringPackage("en-US", {u"English"});
  auto Extra = sim::BuildGuidPackage(Guid, {1, 2, 3});
  auto List = sim::BuildPackageList(Guid, {Extra, En});
  auto L = sim::ParsePackageList(List);
  ASSERT_TRUE(L);
  // The end package closes the list and is not counted among its packages.
  ASSERT_EQ(L->Packages.size(), 2u);
  EXPECT_EQ(L->Packages[0].Type, EFI_HII_PACKAGE_TYPE_GUID);
  EXPECT_EQ(L->Packages[1].Bytes, En);

  struct Case {
    const char *Name;
    std::vector<uint8_t> Bytes;
  };
  // Cuts bytes off the end but leaves the length field alone, so Without(1) claims one byte more
  // than it has.
  auto Without = [&](size_t Cut) { return std::vector<uint8_t>(List.begin(), List.end() - Cut); };
  // The last 4 bytes are the end package, a bare header. The list length at offset 16, after the
  // GUID, is then corrected so that the missing end is the one fault left.
  std::vector<uint8_t> NoEnd = Without(4);
  sim::PutLe(NoEnd, 16, NoEnd.size(), 4);
  std::vector<uint8_t> ZeroLength = List;
  sim::PutLe(ZeroLength, 20, 0, 3);  // a package that claims no bytes would never end
  // The list itself is well formed here. Splitting it must therefore also read the string package
  // inside, whose block type 0x50 is unknown.
  std::vector<uint8_t> BadString = sim::BuildPackageList(Guid, {Package("en-US", {0x50})});
  const Case Cases[] = {
      {"list length beyond the data", Without(1)},
      {"no end package", NoEnd},
      {"package of length zero", ZeroLength},
      {"corrupt string package inside", BadString},
  };
  for (const Case &C : Cases) {
    std::string Why;
    EXPECT_FALSE(sim::ParsePackageList(C.Bytes, &Why)) << C.Name;
    EXPECT_FALSE(Why.empty()) << C.Name;
  }
}

}  // namespace
