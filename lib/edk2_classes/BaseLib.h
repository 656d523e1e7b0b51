// String functions with EDK II's BaseLib names and signatures. The "S"
// variants follow the safe-string contract: they return RETURN_STATUS and
// leave the destination unmodified when they fail.
#pragma once

#include "Uefi.h"

// Largest string (in characters) the safe functions accept as a destination
// size; a larger one is taken as a corrupt argument.
#define OQ_RSIZE_MAX ((UINTN)1000000)

// ---- CHAR16 strings -----------------------------------------------------------

UINTN StrLen(const CHAR16 *String);
UINTN StrSize(const CHAR16 *String);
UINTN StrnLenS(const CHAR16 *String, UINTN MaxSize);
UINTN StrnSizeS(const CHAR16 *String, UINTN MaxSize);
INTN StrCmp(const CHAR16 *FirstString, const CHAR16 *SecondString);
INTN StrnCmp(const CHAR16 *FirstString, const CHAR16 *SecondString, UINTN Length);
RETURN_STATUS StrCpyS(CHAR16 *Destination, UINTN DestMax, const CHAR16 *Source);
RETURN_STATUS StrnCpyS(CHAR16 *Destination, UINTN DestMax, const CHAR16 *Source, UINTN Length);
RETURN_STATUS StrCatS(CHAR16 *Destination, UINTN DestMax, const CHAR16 *Source);
RETURN_STATUS StrnCatS(CHAR16 *Destination, UINTN DestMax, const CHAR16 *Source, UINTN Length);
CHAR16 *StrStr(const CHAR16 *String, const CHAR16 *SearchString);

// Leading spaces and tabs and leading zeros are skipped; hexadecimal accepts
// an optional "0x"/"0X" prefix. Conversion stops at the first character that
// is not a digit. An overflowing value gives MAX_UINTN.
UINTN StrDecimalToUintn(const CHAR16 *String);
UINTN StrHexToUintn(const CHAR16 *String);

// ---- CHAR8 strings ------------------------------------------------------------

UINTN AsciiStrLen(const CHAR8 *String);
UINTN AsciiStrSize(const CHAR8 *String);
UINTN AsciiStrnLenS(const CHAR8 *String, UINTN MaxSize);
INTN AsciiStrCmp(const CHAR8 *FirstString, const CHAR8 *SecondString);
INTN AsciiStrnCmp(const CHAR8 *FirstString, const CHAR8 *SecondString, UINTN Length);
RETURN_STATUS AsciiStrCpyS(CHAR8 *Destination, UINTN DestMax, const CHAR8 *Source);
RETURN_STATUS AsciiStrnCpyS(CHAR8 *Destination, UINTN DestMax, const CHAR8 *Source, UINTN Length);
RETURN_STATUS AsciiStrCatS(CHAR8 *Destination, UINTN DestMax, const CHAR8 *Source);
CHAR8 *AsciiStrStr(const CHAR8 *String, const CHAR8 *SearchString);

// ---- Conversions --------------------------------------------------------------

// DestMax counts characters of Destination, terminator included.
RETURN_STATUS AsciiStrToUnicodeStrS(const CHAR8 *Source, CHAR16 *Destination, UINTN DestMax);
// Fails with RETURN_INVALID_PARAMETER when Source holds a character above
// 0xFF, which has no CHAR8 form.
RETURN_STATUS UnicodeStrToAsciiStrS(const CHAR16 *Source, CHAR8 *Destination, UINTN DestMax);
