/*
 * Reads the words of one scenario line in place: a Span is only a pointer and a length, so cutting
 * or trimming copies nothing and needs no closing NUL. Words come off the front with NextWord, go
 * to one of the readers, and AtEnd tells whether anything is left over. The readers keep no state
 * between calls and report bad input by returning FALSE. Single values are stored only after the
 * whole word is accepted, while ParseHexBytes and Utf8ToUcs2 may leave a partly filled array
 * behind on failure.
 */
#include "ScenarioText.h"

namespace oq::scenario {

namespace {

BOOLEAN IsBlank(UINT8 C) { return C == ' ' || C == '\t'; }

INTN HexDigit(UINT8 C) {
  if (C >= '0' && C <= '9') {
    return C - '0';
  }
  if (C >= 'a' && C <= 'f') {
    return C - 'a' + 10;
  }
  if (C >= 'A' && C <= 'F') {
    return C - 'A' + 10;
  }
  return -1;
}

}  // namespace

BOOLEAN Equals(Span S, const CHAR8 *Word) {
  UINTN Index = 0;
  for (; Index < S.N; Index++) {
    // Testing for the NUL first stops a span longer than Word from reading past Word's end.
    if (Word[Index] == '\0' || (UINT8)Word[Index] != S.P[Index]) {
      return FALSE;
    }
  }
  // A span that is only a prefix fails here: "o" does not equal "on".
  return Word[Index] == '\0';
}

Span TrimRight(Span S) {
  while (S.N > 0 && IsBlank(S.P[S.N - 1])) {
    S.N--;
  }
  return S;
}

Span SkipBlanks(Span S) {
  while (S.N > 0 && IsBlank(S.P[0])) {
    S.P++;
    S.N--;
  }
  return S;
}

Span NextWord(Span *Rest) {
  *Rest = SkipBlanks(*Rest);
  Span Word{Rest->P, 0};
  while (Word.N < Rest->N && !IsBlank(Rest->P[Word.N])) {
    Word.N++;
  }
  Rest->P += Word.N;
  Rest->N -= Word.N;
  return Word;
}

BOOLEAN AtEnd(Span Rest) { return SkipBlanks(Rest).N == 0; }

BOOLEAN SplitTag(Span S, Span *Tag, Span *Value) {
  for (UINTN Index = 0; Index < S.N; Index++) {
    if (S.P[Index] == ':') {
      *Tag = Span{S.P, Index};
      *Value = Span{S.P + Index + 1, S.N - Index - 1};
      return TRUE;
    }
  }
  return FALSE;
}

BOOLEAN ParseNumber(Span S, UINT64 *Out) {
  UINT64 Base = 10;
  // A bare "0x" stays decimal and then fails on the 'x'.
  if (S.N > 2 && S.P[0] == '0' && (S.P[1] == 'x' || S.P[1] == 'X')) {
    Base = 16;
    S.P += 2;
    S.N -= 2;
  }
  if (S.N == 0) {
    return FALSE;
  }
  UINT64 Value = 0;
  for (UINTN Index = 0; Index < S.N; Index++) {
    INTN Digit = HexDigit(S.P[Index]);
    // HexDigit accepts a to f in either base, so the comparison with Base is what rejects "1f" as
    // decimal.
    if (Digit < 0 || (UINT64)Digit >= Base || __builtin_mul_overflow(Value, Base, &Value) ||
        __builtin_add_overflow(Value, (UINT64)Digit, &Value)) {
      return FALSE;
    }
  }
  *Out = Value;
  return TRUE;
}

BOOLEAN ParseNumberOfWidth(Span S, UINTN Bits, UINT64 *Out) {
  UINT64 Value;
  // Shifting a UINT64 by 64 is undefined, hence the Bits < 64 guard. With 8 bits, 255 passes and
  // 256 leaves 1 after the shift.
  if (!ParseNumber(S, &Value) || (Bits < 64 && Value >> Bits != 0)) {
    return FALSE;
  }
  *Out = Value;
  return TRUE;
}

BOOLEAN ParseBoolean(Span S, BOOLEAN *Out) {
  if (Equals(S, "TRUE") || Equals(S, "FALSE")) {
    *Out = Equals(S, "TRUE");
    return TRUE;
  }
  return FALSE;
}

BOOLEAN ParseOnOff(Span S, BOOLEAN *Out) {
  if (Equals(S, "on") || Equals(S, "off")) {
    *Out = Equals(S, "on");
    return TRUE;
  }
  return FALSE;
}

BOOLEAN HexField(Span S, UINTN Offset, UINTN Digits, UINT64 *Out) {
  // Subtracting after the first test cannot wrap, whereas Offset + Digits could.
  if (Offset > S.N || Digits > S.N - Offset) {
    return FALSE;
  }
  UINT64 Value = 0;
  for (UINTN Index = 0; Index < Digits; Index++) {
    INTN Digit = HexDigit(S.P[Offset + Index]);
    if (Digit < 0) {
      return FALSE;
    }
    Value = Value << 4 | (UINT64)Digit;
  }
  *Out = Value;
  return TRUE;
}

BOOLEAN ParseHexBytes(Span S, UINT8 *Out, UINTN Max, UINTN *Count) {
  if (S.N == 0 || S.N % 2 != 0 || S.N / 2 > Max) {
    return FALSE;
  }
  for (UINTN Index = 0; Index < S.N / 2; Index++) {
    UINT64 Byte;
    if (!HexField(S, 2 * Index, 2, &Byte)) {
      return FALSE;
    }
    Out[Index] = (UINT8)Byte;
  }
  *Count = S.N / 2;
  return TRUE;
}

BOOLEAN ParseGuid(Span S, EFI_GUID *Out) {
  if (S.N != 36 || S.P[8] != '-' || S.P[13] != '-' || S.P[18] != '-' || S.P[23] != '-') {
    return FALSE;
  }
  UINT64 A, B, C, D;
  if (!HexField(S, 0, 8, &A) || !HexField(S, 9, 4, &B) || !HexField(S, 14, 4, &C) || !HexField(S, 19, 4, &D)) {
    return FALSE;
  }
  EFI_GUID Guid;
  Guid.Data1 = (UINT32)A;
  Guid.Data2 = (UINT16)B;
  Guid.Data3 = (UINT16)C;
  // The fourth group is stored byte by byte as written: "8be4" gives 0x8b, then 0xe4.
  Guid.Data4[0] = (UINT8)(D >> 8);
  Guid.Data4[1] = (UINT8)D;
  for (UINTN Index = 0; Index < 6; Index++) {
    UINT64 Byte;
    if (!HexField(S, 24 + 2 * Index, 2, &Byte)) {
      return FALSE;
    }
    Guid.Data4[2 + Index] = (UINT8)Byte;
  }
  *Out = Guid;
  return TRUE;
}

BOOLEAN Utf8ToUcs2(Span S, CHAR16 *Out, UINTN Max, UINTN *Count) {
  UINTN Written = 0;
  for (UINTN Index = 0; Index < S.N;) {
    UINT8 Lead = S.P[Index];
    UINT32 C;
    UINTN Extra;
    if (Lead < 0x80) {
      C = Lead;
      Extra = 0;
    } else if ((Lead & 0xE0) == 0xC0) {
      C = Lead & 0x1F;
      Extra = 1;
    } else if ((Lead & 0xF0) == 0xE0) {
      C = Lead & 0x0F;
      Extra = 2;
    } else {
      return FALSE;
    }
    if (Extra > S.N - Index - 1) {
      return FALSE;
    }
    for (UINTN More = 1; More <= Extra; More++) {
      UINT8 Next = S.P[Index + More];
      if ((Next & 0xC0) != 0x80) {
        return FALSE;
      }
      C = C << 6 | (Next & 0x3F);
    }
    // The bytes C1 81 decode to 0x41, which fits in one byte, so the two-byte form is refused.
    if (C == 0 || (Extra == 1 && C < 0x80) || (Extra == 2 && C < 0x800) || (C >= 0xD800 && C <= 0xDFFF)) {
      return FALSE;
    }
    // With Max 4, three characters fit; the NUL itself is left to the caller.
    if (Written + 1 >= Max) {
      return FALSE;
    }
    Out[Written++] = (CHAR16)C;
    Index += 1 + Extra;
  }
  *Count = Written;
  return TRUE;
}

}  // namespace oq::scenario
