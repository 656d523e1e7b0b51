// The word-level readers of the scenario parser: a line is cut into words,
// a word is read as a keyword, a number, a GUID or a UTF-8 text. Every reader
// stays inside the span it is given. Shared by the parser's files only.
#pragma once

#include "Uefi.h"

namespace oq::scenario {

// A piece of one line; never reaches past the line.
struct Span {
  const UINT8 *P = NULL;
  UINTN N = 0;
};

BOOLEAN Equals(Span S, const CHAR8 *Word);
Span TrimRight(Span S);
Span SkipBlanks(Span S);
// The next word of *Rest; *Rest moves behind it.
Span NextWord(Span *Rest);
// TRUE when nothing but blanks is left.
BOOLEAN AtEnd(Span Rest);
// Splits "prefix:value" at the first ':'.
BOOLEAN SplitTag(Span S, Span *Tag, Span *Value);
// Decimal, or hexadecimal after "0x"; no sign, no overflow.
BOOLEAN ParseNumber(Span S, UINT64 *Out);
// A number that fits in Bits bits.
BOOLEAN ParseNumberOfWidth(Span S, UINTN Bits, UINT64 *Out);
// TRUE or FALSE.
BOOLEAN ParseBoolean(Span S, BOOLEAN *Out);
// on or off.
BOOLEAN ParseOnOff(Span S, BOOLEAN *Out);
// Exactly Digits hexadecimal digits at S.P[Offset].
BOOLEAN HexField(Span S, UINTN Offset, UINTN Digits, UINT64 *Out);
// Two hexadecimal digits per byte, 1 to Max bytes; *Count bytes are written.
BOOLEAN ParseHexBytes(Span S, UINT8 *Out, UINTN Max, UINTN *Count);
// 8-4-4-4-12 hexadecimal digits.
BOOLEAN ParseGuid(Span S, EFI_GUID *Out);
// UTF-8 to UCS-2: no overlong forms, no surrogates, nothing above U+FFFF,
// no NUL. *Count characters are written; Max leaves room for a NUL.
BOOLEAN Utf8ToUcs2(Span S, CHAR16 *Out, UINTN Max, UINTN *Count);

}  // namespace oq::scenario
