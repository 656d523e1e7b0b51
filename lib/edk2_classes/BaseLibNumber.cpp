/*
 * Turns the leading digits of a CHAR16 string into a UINTN; both entry points step over blanks and
 * zeros, then share one digit loop.
 */
#include "BaseLib.h"

namespace {

const CHAR16 *SkipBlanksAndZeros(const CHAR16 *S) {
  while (*S == u' ' || *S == u'\t') {
    S++;
  }
  while (*S == u'0') {
    S++;
  }
  return S;
}

INTN DigitValue(CHAR16 C, UINTN Base) {
  INTN V = -1;
  if (C >= u'0' && C <= u'9') {
    V = C - u'0';
  } else if (C >= u'a' && C <= u'f') {
    V = C - u'a' + 10;
  } else if (C >= u'A' && C <= u'F') {
    V = C - u'A' + 10;
  }
  // A digit too large for Base also ends the number: 'a' is 10, so decimal parsing stops there.
  return V < (INTN)Base ? V : -1;
}

UINTN Parse(const CHAR16 *S, UINTN Base) {
  UINTN Value = 0;
  for (INTN D; (D = DigitValue(*S, Base)) >= 0; S++) {
    if (__builtin_mul_overflow(Value, Base, &Value) || __builtin_add_overflow(Value, (UINTN)D, &Value)) {
      return MAX_UINTN;
    }
  }
  return Value;
}

}  // namespace

UINTN StrDecimalToUintn(const CHAR16 *String) {
  if (String == NULL) {
    return 0;
  }
  return Parse(SkipBlanksAndZeros(String), 10);
}

UINTN StrHexToUintn(const CHAR16 *String) {
  if (String == NULL) {
    return 0;
  }
  const CHAR16 *Start = String;
  // For "0x1F" this stops at 'x', past the zero, so the prefix test has to look back at S[-1].
  const CHAR16 *S = SkipBlanksAndZeros(String);
  // "0x" only counts as a prefix right after a zero.
  if ((*S == u'x' || *S == u'X') && S > Start && S[-1] == u'0') {
    S++;
  }
  return Parse(S, 16);
}
