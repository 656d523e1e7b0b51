/*
 * Pins down the results of the string functions: the bounded copy and concatenation calls,
 * lengths, comparison, search, number parsing and conversion between CHAR8 and CHAR16. The bounded
 * calls run from a table, each case on a fresh Dest, so that status, resulting text and the
 * characters beyond the limit can all be checked. The other tests use literals or small local
 * buffers, and where several calls share one buffer, each starts from what the call before it left
 * there.
 */
#include <gtest/gtest.h>

#include <string>

#include "BaseLib.h"
#include "TestPool.h"

namespace {

// Destination starts as "XYZ" followed by '#' fill, so a failed call that
// touched it shows up.
struct Dest {
  // Eight characters is the upper limit for DestMax in the table; a larger value would let a call
  // write past this array.
  CHAR16 Buf[8];
  Dest() {
    for (auto &C : Buf) C = u'#';
    Buf[0] = u'X';
    Buf[1] = u'Y';
    Buf[2] = u'Z';
    Buf[3] = 0;
  }
};

enum Op { Cpy, NCpy, Cat, NCat };

struct SafeCase {
  const char *Name;
  Op Operation;
  UINTN DestMax;
  const CHAR16 *Source;
  UINTN Length;  // for the N variants
  RETURN_STATUS Status;
  const CHAR16 *Result;  // destination afterwards
};

// DestMax counts characters including the terminator. Appending "abc" to "XYZ" needs 3 + 3 + 1 =
// 7, so 7 succeeds and 6 fails. With DestMax 3 the terminator at index 3 lies out of reach, so the
// destination counts as unterminated. For the N variants the shorter of Length and the source
// decides: Length 3 of "abcdef" needs 4 characters and fails in 3, while Length 2 fits.
const SafeCase kSafeCases[] = {
    {"copy fits", Cpy, 8, u"abc", 0, RETURN_SUCCESS, u"abc"},
    {"copy exactly fills", Cpy, 4, u"abc", 0, RETURN_SUCCESS, u"abc"},
    {"copy one too long", Cpy, 3, u"abc", 0, RETURN_BUFFER_TOO_SMALL, u"XYZ"},
    {"copy empty", Cpy, 1, u"", 0, RETURN_SUCCESS, u""},
    {"copy zero DestMax", Cpy, 0, u"a", 0, RETURN_INVALID_PARAMETER, u"XYZ"},
    {"copy NULL source", Cpy, 8, nullptr, 0, RETURN_INVALID_PARAMETER, u"XYZ"},
    {"ncopy cut by Length", NCpy, 8, u"abcdef", 2, RETURN_SUCCESS, u"ab"},
    {"ncopy Length past source", NCpy, 8, u"ab", 6, RETURN_SUCCESS, u"ab"},
    {"ncopy Length equals DestMax", NCpy, 3, u"abcdef", 3, RETURN_BUFFER_TOO_SMALL, u"XYZ"},
    {"ncopy Length below DestMax", NCpy, 3, u"abcdef", 2, RETURN_SUCCESS, u"ab"},
    {"cat fits", Cat, 8, u"abc", 0, RETURN_SUCCESS, u"XYZabc"},
    {"cat exactly fills", Cat, 7, u"abc", 0, RETURN_SUCCESS, u"XYZabc"},
    {"cat one too long", Cat, 6, u"abc", 0, RETURN_BUFFER_TOO_SMALL, u"XYZ"},
    {"cat into unterminated", Cat, 3, u"a", 0, RETURN_BAD_BUFFER_SIZE, u"XYZ"},
    {"ncat cut by Length", NCat, 8, u"abcdef", 2, RETURN_SUCCESS, u"XYZab"},
    {"ncat too long even cut", NCat, 5, u"abcdef", 2, RETURN_BUFFER_TOO_SMALL, u"XYZ"},
};

TEST(SafeStrings, TableOfCases) {
  for (const SafeCase &C : kSafeCases) {
    Dest D;
    RETURN_STATUS S = 0;
    switch (C.Operation) {
    case Cpy:
      S = StrCpyS(D.Buf, C.DestMax, C.Source);
      break;
    case NCpy:
      S = StrnCpyS(D.Buf, C.DestMax, C.Source, C.Length);
      break;
    case Cat:
      S = StrCatS(D.Buf, C.DestMax, C.Source);
      break;
    case NCat:
      S = StrnCatS(D.Buf, C.DestMax, C.Source, C.Length);
      break;
    }
    EXPECT_EQ(S, C.Status) << C.Name;
    EXPECT_EQ(Utf8(D.Buf), Utf8(C.Result)) << C.Name;
    // Nothing is written past DestMax.
    for (UINTN I = C.DestMax > 4 ? C.DestMax : 4; I < 8; I++) {
      // Indexes 0 to 3 hold "XYZ" and its terminator from the start, so the marker can be expected
      // only from 4 on, even when DestMax is smaller.
      EXPECT_EQ(D.Buf[I], u'#') << C.Name << " wrote at " << I;
    }
  }
}

TEST(SafeStrings, OverlapIsRefused) {
  CHAR16 Buf[16] = u"abcdef";
  // The source takes indexes 0 to 6 with its terminator and the destination starts at 2, so
  // copying would overwrite characters not yet read. In the next call the source lies inside the
  // destination's 16 characters.
  EXPECT_EQ(StrCpyS(Buf + 2, 10, Buf), RETURN_ACCESS_DENIED);
  EXPECT_EQ(StrCatS(Buf, 16, Buf + 3), RETURN_ACCESS_DENIED);
  EXPECT_EQ(Utf8(Buf), "abcdef");
}

TEST(SafeStrings, AsciiVariantsShareTheRules) {
  CHAR8 Buf[6] = "XY";
  EXPECT_EQ(AsciiStrCatS(Buf, sizeof(Buf), "abc"), RETURN_SUCCESS);
  EXPECT_STREQ(Buf, "XYabc");
  // "XYabc" and its terminator already fill all six bytes, so one more character must be refused
  // and the text kept.
  EXPECT_EQ(AsciiStrCatS(Buf, sizeof(Buf), "d"), RETURN_BUFFER_TOO_SMALL);
  EXPECT_EQ(AsciiStrCpyS(Buf, sizeof(Buf), "toolong"), RETURN_BUFFER_TOO_SMALL);
  EXPECT_STREQ(Buf, "XYabc");
  EXPECT_EQ(AsciiStrnCpyS(Buf, sizeof(Buf), "toolong", 3), RETURN_SUCCESS);
  EXPECT_STREQ(Buf, "too");
}

TEST(Strings, LengthsAndSizes) {
  EXPECT_EQ(StrLen(u""), 0u);
  EXPECT_EQ(StrLen(u"Boot0001"), 8u);
  // Sizes are in bytes and include the terminator: (8 + 1) * 2 = 18.
  EXPECT_EQ(StrSize(u"Boot0001"), 18u);
  EXPECT_EQ(StrSize(u""), 2u);
  EXPECT_EQ(AsciiStrSize("en-US"), 6u);
  const CHAR16 Unterminated[3] = {u'a', u'b', u'c'};
  // The array has no terminator, so the limit alone must stop the scan.
  EXPECT_EQ(StrnLenS(Unterminated, 3), 3u);
  EXPECT_EQ(StrnLenS(u"ab", 3), 2u);
  EXPECT_EQ(StrnLenS(nullptr, 3), 0u);
  EXPECT_EQ(AsciiStrnLenS("abcdef", 4), 4u);
}

TEST(Strings, CompareGivesSignOfFirstDifference) {
  EXPECT_EQ(StrCmp(u"abc", u"abc"), 0);
  EXPECT_LT(StrCmp(u"abc", u"abd"), 0);
  EXPECT_GT(StrCmp(u"abcd", u"abc"), 0);
  EXPECT_LT(StrCmp(u"", u"a"), 0);
  EXPECT_EQ(StrnCmp(u"abcX", u"abcY", 3), 0);
  EXPECT_NE(StrnCmp(u"abcX", u"abcY", 4), 0);
  EXPECT_EQ(StrnCmp(u"a", u"b", 0), 0);
  // The limit of 5 lies beyond both texts; the comparison is settled at index 2, where the
  // terminator of "ab" meets 'c'.
  EXPECT_LT(StrnCmp(u"ab", u"abc", 5), 0);
  // CHAR8 compares as unsigned bytes.
  EXPECT_GT(AsciiStrCmp("\xE9", "e"), 0);
  EXPECT_EQ(AsciiStrnCmp("en-US", "en-GB", 2), 0);
}

TEST(Strings, Search) {
  const CHAR16 *Text = u"EFI\\Boot\\bootx64.efi";
  // "EFI\" takes four characters and "Boot\" five more, so the two spellings are found at 4 and 9;
  // the search respects case.
  EXPECT_EQ(StrStr(Text, u"Boot"), Text + 4);
  EXPECT_EQ(StrStr(Text, u"boot"), Text + 9);
  EXPECT_EQ(StrStr(Text, u"BOOT"), nullptr);
  EXPECT_EQ(StrStr(Text, u""), Text);
  const CHAR16 *Repeat = u"aaab";
  // The match tried at index 0 fails on its third character. The search must resume at index 1,
  // not after the characters already compared, or it would miss this one.
  EXPECT_EQ(StrStr(Repeat, u"aab"), Repeat + 1);
  const CHAR8 *Langs = "en-US;fr-FR";
  EXPECT_EQ(AsciiStrStr(Langs, "fr"), Langs + 6);
  EXPECT_EQ(AsciiStrStr(Langs, "de"), nullptr);
}

TEST(Strings, NumberParsing) {
  // Each text goes through both parsers, which stop at the first character that is no digit for
  // them: "0x1F" is 0 in decimal because reading ends at 'x', and "12z3" ends at 'z'. Overflow
  // yields MAX_UINTN. Sixteen zeros after a 1 make 2^64 in hexadecimal, which overflows, but fit
  // easily in decimal.
  struct {
    const CHAR16 *Text;
    UINTN Hex;
    UINTN Decimal;
  } Cases[] = {
      {u"0", 0, 0},
      {u"  \t12", 0x12, 12},
      {u"0x1F", 0x1F, 0},
      {u"0X1f", 0x1F, 0},
      {u"000A", 0xA, 0},
      {u"x1F", 0, 0},
      {u"12z3", 0x12, 12},
      {u"", 0, 0},
      {u"FFFFFFFFFFFFFFFF", MAX_UINTN, 0},
      {u"10000000000000000", MAX_UINTN, 10000000000000000ull},
      {u"18446744073709551616", MAX_UINTN, MAX_UINTN},
  };
  for (const auto &C : Cases) {
    EXPECT_EQ(StrHexToUintn(C.Text), C.Hex) << Utf8(C.Text);
    EXPECT_EQ(StrDecimalToUintn(C.Text), C.Decimal) << Utf8(C.Text);
  }
}

TEST(Strings, WidthConversions) {
  CHAR16 Wide[6];
  EXPECT_EQ(AsciiStrToUnicodeStrS("en-US", Wide, 6), RETURN_SUCCESS);
  EXPECT_EQ(Utf8(Wide), "en-US");
  // "en-US" needs five characters and a terminator, so five places are one too few.
  EXPECT_EQ(AsciiStrToUnicodeStrS("en-US", Wide, 5), RETURN_BUFFER_TOO_SMALL);
  // High bytes widen without sign extension.
  EXPECT_EQ(AsciiStrToUnicodeStrS("\xE9", Wide, 6), RETURN_SUCCESS);
  EXPECT_EQ(Wide[0], 0xE9);

  CHAR8 Narrow[6] = "keep";
  EXPECT_EQ(UnicodeStrToAsciiStrS(u"de-DE", Narrow, 6), RETURN_SUCCESS);
  EXPECT_STREQ(Narrow, "de-DE");
  // These characters do not fit in one byte, so the call is refused and the earlier text stays;
  // U+00E9 below does fit.
  EXPECT_EQ(UnicodeStrToAsciiStrS(u"日本", Narrow, 6), RETURN_INVALID_PARAMETER);
  EXPECT_STREQ(Narrow, "de-DE");
  EXPECT_EQ(UnicodeStrToAsciiStrS(u"\u00E9", Narrow, 6), RETURN_SUCCESS);
  // Without the cast a signed CHAR8 would compare as a negative number.
  EXPECT_EQ((UINT8)Narrow[0], 0xE9);
}

}  // namespace
