/*
 * Checks the formatted-print functions by comparing their output with literal text. The variadic
 * helpers U and A format into a 128-character stack buffer, check that the returned count equals
 * the length of the text, and return it as a std::string for the conversion table. The later tests
 * call the print functions directly, because there the buffer size, the marker characters around
 * the text or the missing buffer is the point.
 */
#include <gtest/gtest.h>

#include <string>

#include "BaseLib.h"
#include "PrintLib.h"
#include "TestPool.h"

namespace {

std::string U(const CHAR16 *Format, ...) {
  CHAR16 Buffer[128];
  va_list Args;
  va_start(Args, Format);
  // The size argument is in bytes, so the 128 CHAR16 are passed as 256; the returned count is in
  // characters and excludes the terminator.
  UINTN N = UnicodeVSPrint(Buffer, sizeof(Buffer), Format, Args);
  va_end(Args);
  std::string Text = Utf8(Buffer);
  EXPECT_EQ(N, StrLen(Buffer)) << "count differs from text for " << Text;
  return Text;
}

std::string A(const CHAR8 *Format, ...) {
  CHAR8 Buffer[128];
  va_list Args;
  va_start(Args, Format);
  UINTN N = AsciiVSPrint(Buffer, sizeof(Buffer), Format, Args);
  va_end(Args);
  EXPECT_EQ(N, strlen(Buffer));
  return Buffer;
}

EFI_GUID kGuid = {0xFB3B9ECE, 0x4ABA, 0x4933, {0xB4, 0x9D, 0xB4, 0xD6, 0x7D, 0x89, 0x23, 0x51}};

// The helpers run while the table is being initialised, so a wrong count is reported from inside U
// or A before the loop compares any text.
TEST(Print, Conversions) {
  struct {
    std::string Got;
    const char *Want;
  } Cases[] = {
      {U(u"Boot%04x", 10), "Boot000A"},
      {U(u"Boot%08x", 0xabcdef), "Boot00ABCDEF"},
      {U(u"%x", 0xdeadbeefu), "DEADBEEF"},
      {U(u"%X", 0xab), "AB"},
      {U(u"%8X", 0xab), "000000AB"},
      {U(u"%lx", 0x123456789abcdef0ull), "123456789ABCDEF0"},
      {U(u"%016lx", 0x1ull), "0000000000000001"},
      {U(u"%d", -5), "-5"},
      {U(u"%d", (int)0x80000000), "-2147483648"},
      {U(u"%ld", (INT64)-9000000000LL), "-9000000000"},
      {U(u"%u", 0xFFFFFFFFu), "4294967295"},
      {U(u"%lu", (UINT64)18446744073709551615ull), "18446744073709551615"},
      {U(u"[%2d]", 7), "[ 7]"},
      {U(u"[%2d]", 123), "[123]"},
      {U(u"[%-4d]", 7), "[7   ]"},
      {U(u"[%04d]", -7), "[-007]"},
      {U(u"[%+d]", 7), "[+7]"},
      {U(u"[%*d]", 3, 7), "[  7]"},
      {U(u"%c%c", u'O', 0x20AC), "O\xE2\x82\xAC"},
      {U(u"%s - %s", u"USB Device", u"Kingston"), "USB Device - Kingston"},
      {U(u"[%5s]", u"ab"), "[   ab]"},
      {U(u"[%-5s]", u"ab"), "[ab   ]"},
      {U(u"[%.3s]", u"abcdef"), "[abc]"},
      {U(u"%s", (const CHAR16 *)nullptr), "<null string>"},
      {U(u"%a", "en-US"), "en-US"},
      {U(u"%g", &kGuid), "FB3B9ECE-4ABA-4933-B49D-B4D67D892351"},
      {U(u"%r", EFI_NOT_FOUND), "Not Found"},
      {U(u"%r", EFI_SUCCESS), "Success"},
      {U(u"%r", EFI_BUFFER_TOO_SMALL), "Buffer Too Small"},
      {U(u"100%%"), "100%"},
      {U(u"%p", (void *)0x1000), "0000000000001000"},
      {U(u"trailing %"), "trailing "},
      {A("%a/%s/%x", "abc", u"def", 0xff), "abc/def/FF"},
      {A("%g", &kGuid), "FB3B9ECE-4ABA-4933-B49D-B4D67D892351"},
  };
  for (const auto &C : Cases) {
    EXPECT_EQ(C.Got, C.Want);
  }
}

TEST(Print, AsciiFormatIntoUnicodeBuffer) {
  CHAR16 Buffer[16];
  EXPECT_EQ(UnicodeSPrintAsciiFormat(Buffer, sizeof(Buffer), "%s-%d", u"ab", 12), 5u);
  EXPECT_EQ(Utf8(Buffer), "ab-12");
}

// The output is cut at BufferSize bytes, always NUL-terminated, and nothing
// past the buffer is touched.
TEST(Print, TruncatesAtBufferSize) {
  struct {
    UINTN BufferSize;
    const char *Want;
    UINTN Count;
  } Cases[] = {
      {22, "Driver000A", 10},  // eleven CHAR16 hold the name exactly
      {20, "Driver000", 9},
      {10, "Driv", 4},
      {5, "D", 1},  // an odd size rounds down to whole characters
      {2, "", 0},
  };
  for (const auto &C : Cases) {
    CHAR16 Buffer[16];
    // The marker shows which characters were written. For size 5 the check starts at 5 / 2 = 2:
    // "D" and its terminator take indexes 0 and 1, and the rest must still be '#'.
    for (auto &Ch : Buffer) Ch = u'#';
    UINTN N = UnicodeSPrint(Buffer, C.BufferSize, u"Driver%04x", 10);
    EXPECT_EQ(N, C.Count) << C.BufferSize;
    EXPECT_EQ(Utf8(Buffer), C.Want) << C.BufferSize;
    for (UINTN I = C.BufferSize / 2; I < 16; I++) {
      EXPECT_EQ(Buffer[I], u'#') << "wrote past " << C.BufferSize << " at " << I;
    }
  }

  // Below two bytes not even a terminator fits, so nothing may be written. These sizes stay out of
  // the table because Utf8 needs a terminated buffer.
  CHAR16 Untouched[2] = {u'#', u'#'};
  EXPECT_EQ(UnicodeSPrint(Untouched, 0, u"abc"), 0u);
  EXPECT_EQ(UnicodeSPrint(Untouched, 1, u"abc"), 0u);
  EXPECT_EQ(Untouched[0], u'#');

  CHAR8 Small[4];
  // The count is what was stored, 3 characters before the terminator, not the 36 the whole GUID
  // takes.
  EXPECT_EQ(AsciiSPrint(Small, sizeof(Small), "%g", &kGuid), 3u);
  EXPECT_STREQ(Small, "FB3");
}

TEST(Print, LengthWithoutBuffer) {
  // SPrintLength takes a va_list, so a variadic wrapper is needed to pass it plain arguments.
  auto Length = [](const CHAR16 *Format, ...) {
    va_list Args;
    va_start(Args, Format);
    UINTN N = SPrintLength(Format, Args);
    va_end(Args);
    return N;
  };
  // 5 + 1 + 6 characters; the terminator is not counted.
  EXPECT_EQ(Length(u"%s%s%s", u"Model", u"-", u"Serial"), 12u);
  EXPECT_EQ(Length(u"%g", &kGuid), 36u);
}

}  // namespace
