// The text of a BBS entry: the pure formatting over the strings' bytes, and
// GetBbsDescription reading them from the legacy region.
#include <string>

#include "LegacyMachine.h"
#include "legacy/BbsDescriptionText.h"

using namespace oqtest;

namespace {

std::u16string Format(UINT16 DeviceType, const char *Manufacturer, const char *Description, UINTN BufferSize = 200) {
  auto Bytes = [](const char *Text) {
    return BbsStringBytes{reinterpret_cast<const UINT8 *>(Text), Text ? strlen(Text) + 1 : 0};
  };
  std::u16string Buffer(BufferSize / 2 + 4, u'#');
  FormatBbsDescription(DeviceType, Manufacturer ? Bytes(Manufacturer) : BbsStringBytes{},
                       Description ? Bytes(Description) : BbsStringBytes{}, BufferSize, Buffer.data());
  return std::u16string(Buffer.c_str());
}

struct TypeNameCase {
  UINT16 DeviceType;
  const char16_t *Name;
};

class BbsTypeName : public ::testing::TestWithParam<TypeNameCase> {};

TEST_P(BbsTypeName, WithoutStrings) { EXPECT_EQ(Format(GetParam().DeviceType, NULL, NULL), GetParam().Name); }

INSTANTIATE_TEST_SUITE_P(AllTypes, BbsTypeName,
                         ::testing::Values(TypeNameCase{BBS_FLOPPY, u"Floppy"}, TypeNameCase{BBS_HARDDISK, u"Harddisk"},
                                           TypeNameCase{BBS_CDROM, u"CDROM"}, TypeNameCase{BBS_PCMCIA, u"PCMCIAe"},
                                           TypeNameCase{BBS_USB, u"USB"}, TypeNameCase{BBS_EMBED_NETWORK, u"Network"},
                                           TypeNameCase{BBS_BEV_DEVICE, u"BEVe"}, TypeNameCase{0x0007, u"Unknown"},
                                           TypeNameCase{BBS_UNKNOWN, u"Unknown"}));

TEST(BbsDescriptionText, CombinesTheStrings) {
  EXPECT_EQ(Format(BBS_HARDDISK, "ACME", NULL), u"ACME");
  EXPECT_EQ(Format(BBS_HARDDISK, "ACME", "Disk 1"), u"ACME: Disk 1");
  EXPECT_EQ(Format(BBS_HARDDISK, NULL, "Disk 1"), u": Disk 1");
  // A string that is there but empty replaces the type name all the same.
  EXPECT_EQ(Format(BBS_HARDDISK, "", NULL), u"");
}

TEST(BbsDescriptionText, WidensBytesWithSignExtension) {
  std::u16string Text = Format(BBS_HARDDISK, "\x41\x7F\x80\xE9\xFF", NULL);
  EXPECT_EQ(Text, (std::u16string{0x41, 0x7F, 0xFF80, 0xFFE9, 0xFFFF}));
}

TEST(BbsDescriptionText, KeepsAtMost59CharactersOfEachString) {
  std::string Long(80, 'M');
  std::string LongDesc(80, 'D');
  EXPECT_EQ(Format(BBS_HARDDISK, Long.c_str(), NULL), std::u16string(59, u'M'));
  EXPECT_EQ(Format(BBS_HARDDISK, Long.c_str(), LongDesc.c_str(), 1000),
            std::u16string(59, u'M') + u": " + std::u16string(59, u'D'));
}

struct CutCase {
  UINTN BufferSize;
  size_t Length;  // characters that fit before the NUL
};

class BbsDescriptionCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(BbsDescriptionCut, CutsAtTheBufferAndTerminates) {
  std::string Long(80, 'M');
  std::u16string Full = std::u16string(59, u'M') + u": " + std::u16string(59, u'D');
  std::string LongDesc(80, 'D');
  EXPECT_EQ(Format(BBS_HARDDISK, Long.c_str(), LongDesc.c_str(), GetParam().BufferSize),
            Full.substr(0, GetParam().Length));
}

// 122 bytes: the 60 characters options are created with; 200 bytes: the 99
// of the stale-option pass; an odd size counts whole characters only.
INSTANTIATE_TEST_SUITE_P(Sizes, BbsDescriptionCut,
                         ::testing::Values(CutCase{122, 60}, CutCase{200, 99}, CutCase{123, 60}, CutCase{2, 0},
                                           CutCase{4, 1}, CutCase{1000, 120}));

TEST(BbsDescriptionText, ABufferTooSmallForTheNulIsNotWritten) {
  CHAR16 Buffer[2] = {u'#', u'#'};
  EXPECT_EQ(FormatBbsDescription(BBS_HARDDISK, {}, {}, 1, Buffer), 0u);
  EXPECT_EQ(Buffer[0], u'#');
  EXPECT_EQ(FormatBbsDescription(BBS_HARDDISK, {}, {}, 0, NULL), 0u);
}

// ---- From the legacy region ---------------------------------------------------------

class BbsDescriptionTest : public LegacyMachineTest {
 protected:
  std::u16string Describe(const BBS_TABLE &Entry, UINTN BufferSize = 200) {
    std::u16string Buffer(BufferSize / 2 + 4, u'#');
    GetBbsDescription(&Entry, BufferSize, Buffer.data());
    return std::u16string(Buffer.c_str());
  }
  static void Point(BBS_TABLE &E, bool Manufacturer, UINT64 Address) {
    UINT16 Segment = (UINT16)((Address >> 4) & 0xF000);
    UINT16 Offset = (UINT16)(Address - Segment * 16ull);
    if (Manufacturer) {
      E.MfgStringSegment = Segment;
      E.MfgStringOffset = Offset;
    } else {
      E.DescStringSegment = Segment;
      E.DescStringOffset = Offset;
    }
  }
};

TEST_F(BbsDescriptionTest, ReadsTheStringsAtTheirRealModeAddresses) {
  BBS_TABLE &E = M.SetEntry(3, BBS_PCMCIA, kSataSlot, "");
  EXPECT_EQ(Describe(E), u"PCMCIAe");
  M.SetDescription(3, "Card Reader");
  EXPECT_EQ(Describe(E), u": Card Reader");
  M.SetText(3, "ACME");
  EXPECT_EQ(Describe(E), u"ACME: Card Reader");
  // The description at the manufacturer's address is shown once.
  E.DescStringSegment = E.MfgStringSegment;
  E.DescStringOffset = E.MfgStringOffset;
  EXPECT_EQ(Describe(E), u"ACME");
  // The same address written as another segment:offset pair is the same too.
  E.DescStringSegment = (UINT16)(E.MfgStringSegment + 1);
  E.DescStringOffset = (UINT16)(E.MfgStringOffset - 16);
  EXPECT_EQ(Describe(E), u"ACME");
  EXPECT_EQ(Describe(M.SetEntry(4, BBS_BEV_DEVICE, kNicSlot, "")), u"BEVe");
}

TEST_F(BbsDescriptionTest, NothingIsReadOutsideTheLegacyRegion) {
  // Memory above 1 MiB holds a string, but a real-mode address that reaches
  // it (segment 0xFFFF) is not the legacy BIOS's: no string.
  auto High = fw.Bus().AddMemory(0x100000, 0x100);
  memcpy(High.data(), "HIGH", 5);
  BBS_TABLE &E = M.SetEntry(2, BBS_HARDDISK, kSataSlot, "");
  E.MfgStringSegment = 0xFFFF;
  E.MfgStringOffset = 0x0010;
  EXPECT_EQ(Describe(E), u"Harddisk");
  // Addresses the machine does not back read as no string either.
  Point(E, true, 0x500);
  Point(E, false, 0x600);
  EXPECT_EQ(Describe(E), u"Harddisk");
  size_t Reads = 0;
  for (const auto &Access : fw.Record().Accesses) {
    Reads += Access.Address >= 0x100000 && Access.Address < 0x110000;
  }
  EXPECT_EQ(Reads, 0u);
}

TEST_F(BbsDescriptionTest, UnterminatedStringsEndAtTheLimitOrTheRegion) {
  std::vector<uint8_t> Letters(100, 'X');
  M.Low.Write(0xF9000, Letters);  // no NUL for 100 bytes
  BBS_TABLE &E = M.SetEntry(2, BBS_HARDDISK, kSataSlot, "");
  Point(E, true, 0xF9000);
  EXPECT_EQ(Describe(E), std::u16string(59, u'X'));
  // A string that runs into the end of the first MiB is read up to it.
  M.Low.Write(0xFFFF8, std::vector<uint8_t>(8, 'Y'));
  Point(E, true, 0xFFFF8);
  Point(E, false, 0);
  EXPECT_EQ(Describe(E), std::u16string(8, u'Y'));
}

TEST_F(BbsDescriptionTest, CutAtTheCallersBuffer) {
  BBS_TABLE &E = M.SetEntry(2, BBS_HARDDISK, kSataSlot, std::string(50, 'M'));
  M.SetDescription(2, std::string(50, 'D'));
  EXPECT_EQ(Describe(E, LEGACY_OPTION_DESCRIPTION_SIZE), std::u16string(50, u'M') + u": " + std::u16string(8, u'D'));
  EXPECT_EQ(Describe(E, 200), std::u16string(50, u'M') + u": " + std::u16string(47, u'D'));
}

}  // namespace
