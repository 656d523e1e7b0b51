// The pure parse of stored load options: validation, the trailer test and
// the name parse, over byte images that are corrupt in one field each.
#include <gtest/gtest.h>

#include "LoadOptionBytes.h"
#include "options/LoadOptionParse.h"

using namespace oqtest;

namespace {

struct CorruptCase {
  const char *Name;
  Bytes Data;
};

Bytes Header(uint16_t FilePathListLength) {
  Bytes Out;
  PutLe32(Out, LOAD_OPTION_ACTIVE);
  PutLe16(Out, FilePathListLength);
  return Out;
}

Bytes WithPath(const Bytes &Path, int ListLength = -1) {
  OptionImage Image;
  Image.FilePath = Path;
  Image.FilePathListLength = ListLength;
  Image.Trailer = false;
  return Image.Build();
}

std::vector<CorruptCase> CorruptCases() {
  Bytes NoNul = Header(4);
  PutLe16(NoNul, u'A');
  PutLe16(NoNul, u'B');
  Bytes HalfNul = Header(4);  // the NUL would need a byte past the end
  PutLe16(HalfNul, u'A');
  HalfNul.push_back(0);
  Bytes PathTooLong = WithPath(EndNode(), 5);
  Bytes ZeroLengthNode = WithPath(Bytes{0x01, 0x01, 0x00, 0x00, 0x7F, 0xFF, 0x04, 0x00});
  Bytes ShortNode = WithPath(Bytes{0x01, 0x01, 0x02, 0x00, 0x7F, 0xFF, 0x04, 0x00});
  Bytes NodePastList = DiskPath();
  NodePastList[2] = 0x40;  // the first node claims more than the list holds
  Bytes InstanceEndOnly = WithPath(Node(0x7F, 0x01));
  Bytes EndNodeCut = WithPath(Bytes{0x7F, 0xFF, 0x04, 0x00}, 3);
  Bytes EndPastListInBuffer = WithPath(Bytes{0x7F, 0xFF, 0x04, 0x00, 0xAA, 0xBB, 0xCC, 0xDD}, 2);
  Bytes LongEndPastList = WithPath(Bytes{0x7F, 0xFF, 0x08, 0x00, 0, 0, 0, 0}, 6);
  return {
      {"empty", {}},
      {"five bytes", Bytes(5, 0)},
      {"header only (six bytes)", Header(4)},
      {"description without NUL", NoNul},
      {"NUL cut by the end", HalfNul},
      {"file path list length zero", WithPath(EndNode(), 0)},
      {"file path list past the end", PathTooLong},
      {"node of length zero", ZeroLengthNode},
      {"node shorter than its header", ShortNode},
      {"end node shorter than its header", WithPath(Bytes{0x7F, 0xFF, 0x03, 0x00, 0x00, 0x00})},
      {"node past the list", WithPath(NodePastList)},
      {"only an end-instance node", InstanceEndOnly},
      {"end node cut by the list length", EndNodeCut},
      {"end node only after the list", EndPastListInBuffer},
      {"long end node past the list", LongEndPastList},
  };
}

TEST(LoadOptionParse, RejectsCorruptImages) {
  for (const auto &Case : CorruptCases()) {
    SCOPED_TRACE(Case.Name);
    LOAD_OPTION_LAYOUT Layout;
    EXPECT_FALSE(ValidateLoadOptionVariable(Case.Data.data(), Case.Data.size()));
    EXPECT_FALSE(ParseLoadOptionVariable(Case.Data.data(), Case.Data.size(), &Layout));
  }
  EXPECT_FALSE(ValidateLoadOptionVariable(NULL, 100));
}

TEST(LoadOptionParse, AcceptsBytesBetweenEndNodeAndListLength) {
  Bytes Path = EndNode();
  Append(Path, {0xEE, 0xEE, 0xEE});
  Bytes Data = WithPath(Path);
  LOAD_OPTION_LAYOUT Layout;
  ASSERT_TRUE(ParseLoadOptionVariable(Data.data(), Data.size(), &Layout));
  EXPECT_EQ(Layout.FilePathListLength, 7);
  EXPECT_EQ(Layout.FilePathSize, 4u);
  EXPECT_EQ(Layout.OptionalDataSize, 0u);
}

// Only a node of length 0 (or too short for its header), a total past
// FilePathListLength and a walk without an end-entire node make an option
// malformed. What the device-path library would refuse beyond that (an end
// node longer than four bytes, a file name without its NUL) is accepted, and
// the entry's copy is put into the form the library takes: a four-byte end
// node, and the file name's whole characters followed by a NUL.
TEST(LoadOptionParse, AcceptsPathsTheLibraryWouldRefuseAndCopiesThemInItsForm) {
  const Bytes Sata = Node(0x03, 0x12, {0, 0, 0xFF, 0xFF, 0, 0});
  auto Path = [](std::initializer_list<Bytes> Nodes) {
    Bytes Out;
    for (const Bytes &N : Nodes) {
      Append(Out, N);
    }
    return Out;
  };
  struct Case {
    const char *Name;
    Bytes Stored;
    Bytes Copy;
    bool AsStored;
  } Cases[] = {
      {"library form", Path({Sata, Node(4, 4, {'a', 0, 0, 0}), EndNode()}),
       Path({Sata, Node(4, 4, {'a', 0, 0, 0}), EndNode()}), true},
      {"end node of eight bytes", Path({Sata, Node(0x7F, 0xFF, {1, 2, 3, 4})}), Path({Sata, EndNode()}), false},
      {"file name without NUL", Path({Node(4, 4, {'a', 0, 'b', 0}), EndNode()}),
       Path({Node(4, 4, {'a', 0, 'b', 0, 0, 0}), EndNode()}), false},
      {"file name with a stray odd byte", Path({Node(4, 4, {'a', 0, 'b'}), EndNode()}),
       Path({Node(4, 4, {'a', 0, 0, 0}), EndNode()}), false},
      {"file node without a name", Path({Node(4, 4), EndNode()}), Path({Node(4, 4, {0, 0}), EndNode()}), false},
      {"file name ending before the node does", Path({Node(4, 4, {'a', 0, 0, 0, 'b', 0}), EndNode()}),
       Path({Node(4, 4, {'a', 0, 0, 0, 'b', 0, 0, 0}), EndNode()}), false},
      {"end-instance nodes are ordinary nodes", Path({Sata, Node(0x7F, 0x01, {9, 9}), Node(0x7F, 0xFF, {7})}),
       Path({Sata, Node(0x7F, 0x01, {9, 9}), EndNode()}), false},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    Bytes Stored = C.Stored;
    Append(Stored, {0xEE, 0xEE});  // bytes behind the end node, inside the list
    Bytes Data = WithPath(Stored);
    LOAD_OPTION_LAYOUT Layout;
    EXPECT_TRUE(ValidateLoadOptionVariable(Data.data(), Data.size()));
    ASSERT_TRUE(ParseLoadOptionVariable(Data.data(), Data.size(), &Layout));
    EXPECT_EQ(Layout.FilePathListLength, Stored.size());
    EXPECT_EQ(Layout.FilePathSize, C.Stored.size());
    EXPECT_EQ(Layout.FilePathAsStored, C.AsStored);
    ASSERT_EQ(Layout.FilePathCopySize, C.Copy.size());
    Bytes Copy(Layout.FilePathCopySize);
    ASSERT_TRUE(CopyLoadOptionFilePath(Data.data(), Data.size(), &Layout, Copy.data(), Copy.size()));
    EXPECT_EQ(Copy, C.Copy);
    EXPECT_FALSE(CopyLoadOptionFilePath(Data.data(), Data.size(), &Layout, Copy.data(), Copy.size() - 1));
  }
}

TEST(LoadOptionParse, FindsEveryField) {
  OptionImage Image;
  Image.Attributes = 0x00000109;
  Image.Description = u"UEFI Disk";
  Image.OptionalData = {1, 2, 3};
  Image.VendorFlags = 0x80;
  Bytes Data = Image.Build();
  LOAD_OPTION_LAYOUT Layout;
  ASSERT_TRUE(ParseLoadOptionVariable(Data.data(), Data.size(), &Layout));
  EXPECT_EQ(Layout.Attributes, 0x00000109u);
  EXPECT_EQ(Layout.DescriptionSize, 20u);
  EXPECT_EQ(Layout.FilePathOffset, 26u);
  EXPECT_EQ(Layout.FilePathListLength, Image.FilePath.size());
  EXPECT_EQ(Layout.FilePathSize, Image.FilePath.size());
  EXPECT_EQ(Layout.OptionalDataOffset, 26u + Image.FilePath.size());
  EXPECT_EQ(Layout.OptionalDataSize, 3u);
  ASSERT_TRUE(Layout.HasTrailer);
  EXPECT_EQ(Layout.TrailerOffset, Data.size() - 8);
  EXPECT_EQ(Data[Layout.TrailerOffset], 0x80);
}

// The trailer is the last eight bytes when the last four carry the
// signature and at least eight bytes follow the file path list.
TEST(LoadOptionParse, TrailerTest) {
  const uint8_t Sig[] = {0x49, 0x53, 0x51, 0x4F};
  struct Case {
    const char *Name;
    Bytes Tail;  // the bytes behind the file path list
    bool HasTrailer;
    uint32_t OptionalDataSize;
  } Cases[] = {
      {"nothing behind the path", {}, false, 0},
      {"optional data without signature", {1, 2, 3, 4, 5, 6, 7, 8, 9}, false, 9},
      {"trailer alone", {0x78, 0x56, 0x34, 0x12, Sig[0], Sig[1], Sig[2], Sig[3]}, true, 0},
      {"optional data and trailer", {0xAA, 0xBB, 0, 0, 0, 0, Sig[0], Sig[1], Sig[2], Sig[3]}, true, 2},
      {"signature alone: four bytes", {Sig[0], Sig[1], Sig[2], Sig[3]}, false, 4},
      {"signature with three bytes before it", {7, 7, 7, Sig[0], Sig[1], Sig[2], Sig[3]}, false, 7},
      {"signature not at the end", {Sig[0], Sig[1], Sig[2], Sig[3], 0, 0, 0, 0}, false, 8},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    OptionImage Image;
    Image.Trailer = false;
    Image.OptionalData = C.Tail;
    Bytes Data = Image.Build();
    LOAD_OPTION_LAYOUT Layout;
    ASSERT_TRUE(ParseLoadOptionVariable(Data.data(), Data.size(), &Layout));
    EXPECT_EQ(Layout.HasTrailer, C.HasTrailer);
    EXPECT_EQ(Layout.OptionalDataSize, C.OptionalDataSize);
    EXPECT_LE(Layout.OptionalDataOffset + Layout.OptionalDataSize + (Layout.HasTrailer ? 8 : 0), Data.size());
  }
}

TEST(LoadOptionParse, NameGivesNumberAndType) {
  struct Case {
    std::u16string Name;
    UINTN Number;
    UINT32 Type;
  } Cases[] = {
      {u"Boot0001", 0x0001, OptionTypeBoot},
      {u"Boot000A", 0x000A, OptionTypeBoot},
      {u"BootFFFF", 0xFFFF, OptionTypeBoot},
      {u"Boot000a", 0x0000, OptionTypeBoot},   // lower case is not a digit
      {u"Boot12G4", 0x1204, OptionTypeBoot},   // neither is G
      {u"Driver0003", 0x0003, OptionTypeDriver},
      {u"DriverBEEF", 0xBEEF, OptionTypeDriver},
      {u"Boot0000000A", 0x0000, OptionTypeBoot},  // backup names: the top four digits
      {u"Boot1234ABCD", 0x1234, OptionTypeBoot},
      {u"Boot12", 0x1200, OptionTypeBoot},     // characters past the end count as 0
      {u"B", 0x0000, OptionTypeBoot},
      {u"", 0x0000, OptionTypeDriver},
      {u"boot0001", 0x0100, OptionTypeDriver},  // only an upper-case B is a boot option: digits 6-9
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(std::string(C.Name.begin(), C.Name.end()));
    UINTN Number = 0x12345;
    UINT32 Type = 7;
    ParseLoadOptionName(C.Name.c_str(), MAX_UINTN, &Number, &Type);
    EXPECT_EQ(Number, C.Number);
    EXPECT_EQ(Type, C.Type);
  }
}

// The names the library writes and reads: four upper-case hexadecimal
// digits, parsed back to the same number and type.
TEST(LoadOptionParse, NameFormatsNumberAndType) {
  struct Case {
    UINTN Number;
    UINT32 Type;
    std::u16string Name;
  } Cases[] = {
      {0x0000, OptionTypeBoot, u"Boot0000"},     {0x000A, OptionTypeBoot, u"Boot000A"},
      {0xBEEF, OptionTypeBoot, u"BootBEEF"},     {0xFFFF, OptionTypeBoot, u"BootFFFF"},
      {0x0003, OptionTypeDriver, u"Driver0003"}, {0xFFFF, OptionTypeDriver, u"DriverFFFF"},
  };
  for (const auto &C : Cases) {
    CHAR16 Name[LOAD_OPTION_NAME_LENGTH];
    ASSERT_EQ(FormatLoadOptionName(Name, C.Type, C.Number), EFI_SUCCESS);
    EXPECT_EQ(std::u16string(Name), C.Name);
    UINTN Number = 0;
    UINT32 Type = 7;
    ParseLoadOptionName(Name, MAX_UINTN, &Number, &Type);
    EXPECT_EQ(Number, C.Number);
    EXPECT_EQ(Type, C.Type);
  }
  CHAR16 Name[LOAD_OPTION_NAME_LENGTH];
  EXPECT_EQ(FormatLoadOptionName(Name, OptionTypeBoot, OPTION_NUMBER_UNASSIGNED), EFI_INVALID_PARAMETER);
  EXPECT_EQ(FormatLoadOptionName(nullptr, OptionTypeBoot, 1), EFI_INVALID_PARAMETER);
}

TEST(LoadOptionParse, NameParseStopsAtTheGivenLength) {
  const char16_t Name[] = {u'B', u'o', u'o', u't', u'1', u'2'};  // no terminator
  UINTN Number;
  UINT32 Type;
  ParseLoadOptionName(Name, 6, &Number, &Type);
  EXPECT_EQ(Number, 0x1200u);
  EXPECT_EQ(Type, OptionTypeBoot);
}

}  // namespace
