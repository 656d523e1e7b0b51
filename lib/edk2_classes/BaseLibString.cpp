/*
 * Gives the CHAR16 and CHAR8 string functions their public names by forwarding to shared templates
 * in oq::str. The character type picks the instance, so both families follow the same rules. What
 * is decided here is the unit of a size, the signedness of a byte and the limit passed to the copy
 * templates.
 */
#include "StringTemplates.h"

using namespace oq::str;

UINTN StrLen(const CHAR16 *String) { return Length(String); }
// The result is in bytes: u"ab" gives (2 + 1) * 2 = 6. NULL gives 0, not the 2 bytes of an empty
// string.
UINTN StrSize(const CHAR16 *String) { return String == NULL ? 0 : (Length(String) + 1) * sizeof(CHAR16); }
UINTN StrnLenS(const CHAR16 *String, UINTN MaxSize) { return BoundedLength(String, MaxSize); }
UINTN StrnSizeS(const CHAR16 *String, UINTN MaxSize) {
  // MaxSize 0 needs its own test, because the added terminator would otherwise make the result
  // non-zero.
  return (String == NULL || MaxSize == 0) ? 0 : (BoundedLength(String, MaxSize) + 1) * sizeof(CHAR16);
}
INTN StrCmp(const CHAR16 *FirstString, const CHAR16 *SecondString) { return Compare(FirstString, SecondString); }
INTN StrnCmp(const CHAR16 *FirstString, const CHAR16 *SecondString, UINTN Length) {
  return CompareN(FirstString, SecondString, Length);
}
RETURN_STATUS StrCpyS(CHAR16 *Destination, UINTN DestMax, const CHAR16 *Source) {
  // MAX_UINTN stands for no limit on the characters taken from Source, which leaves DestMax as the
  // bound.
  return CopyN(Destination, DestMax, Source, MAX_UINTN);
}
RETURN_STATUS StrnCpyS(CHAR16 *Destination, UINTN DestMax, const CHAR16 *Source, UINTN Length) {
  return CopyN(Destination, DestMax, Source, Length);
}
RETURN_STATUS StrCatS(CHAR16 *Destination, UINTN DestMax, const CHAR16 *Source) {
  return CatN(Destination, DestMax, Source, MAX_UINTN);
}
RETURN_STATUS StrnCatS(CHAR16 *Destination, UINTN DestMax, const CHAR16 *Source, UINTN Length) {
  return CatN(Destination, DestMax, Source, Length);
}
CHAR16 *StrStr(const CHAR16 *String, const CHAR16 *SearchString) { return Find(String, SearchString); }

UINTN AsciiStrLen(const CHAR8 *String) { return Length(String); }
UINTN AsciiStrSize(const CHAR8 *String) { return String == NULL ? 0 : Length(String) + 1; }
UINTN AsciiStrnLenS(const CHAR8 *String, UINTN MaxSize) { return BoundedLength(String, MaxSize); }
INTN AsciiStrCmp(const CHAR8 *FirstString, const CHAR8 *SecondString) {
  // CHAR8 may be signed; as UINT8, 0xE9 compares as 233 and sorts after the ASCII characters.
  return Compare((const UINT8 *)FirstString, (const UINT8 *)SecondString);
}
INTN AsciiStrnCmp(const CHAR8 *FirstString, const CHAR8 *SecondString, UINTN Length) {
  return CompareN((const UINT8 *)FirstString, (const UINT8 *)SecondString, Length);
}
RETURN_STATUS AsciiStrCpyS(CHAR8 *Destination, UINTN DestMax, const CHAR8 *Source) {
  return CopyN(Destination, DestMax, Source, MAX_UINTN);
}
RETURN_STATUS AsciiStrnCpyS(CHAR8 *Destination, UINTN DestMax, const CHAR8 *Source, UINTN Length) {
  return CopyN(Destination, DestMax, Source, Length);
}
RETURN_STATUS AsciiStrCatS(CHAR8 *Destination, UINTN DestMax, const CHAR8 *Source) {
  return CatN(Destination, DestMax, Source, MAX_UINTN);
}
CHAR8 *AsciiStrStr(const CHAR8 *String, const CHAR8 *SearchString) { return Find(String, SearchString); }

RETURN_STATUS AsciiStrToUnicodeStrS(const CHAR8 *Source, CHAR16 *Destination, UINTN DestMax) {
  // Reading Source as UINT8 keeps 0xE9 at 233 when it is widened, with no sign extension.
  return Convert(reinterpret_cast<const UINT8 *>(Source), Destination, DestMax);
}
RETURN_STATUS UnicodeStrToAsciiStrS(const CHAR16 *Source, CHAR8 *Destination, UINTN DestMax) {
  return Convert(Source, reinterpret_cast<UINT8 *>(Destination), DestMax);
}
