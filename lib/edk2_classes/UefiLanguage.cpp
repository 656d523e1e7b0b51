/*
 * Picks a language from a supported list and returns it as a new pool string. Candidates are taken
 * in the caller's order, each matched either against ';'-separated tags or against packed
 * three-letter codes, and the first hit ends the search. The matchers return a pointer into the
 * supported list with a length, so only the final copy allocates.
 */
#include "BaseLib.h"
#include "MemoryAllocationLib.h"
#include "PrintLib.h"
#include "UefiLib.h"

namespace {

// Language need not end at Length, since a tag may sit mid-list; the extra zeroed byte terminates
// the copy.
CHAR8 *CopyLanguage(const CHAR8 *Language, UINTN Length) {
  auto *Copy = static_cast<CHAR8 *>(AllocateZeroPool(Length + 1));
  if (Copy != NULL) {
    for (UINTN I = 0; I < Length; I++) {
      Copy[I] = Language[I];
    }
  }
  return Copy;
}

// Length of the first tag of a ';'-separated list.
UINTN TagLength(const CHAR8 *Tag) {
  UINTN N = 0;
  while (Tag[N] != 0 && Tag[N] != ';') {
    N++;
  }
  return N;
}

// The first supported tag that equals Form[0, Length) or begins with it
// followed by '-'.
const CHAR8 *FindRfc4646(const CHAR8 *Supported, const CHAR8 *Form, UINTN Length, UINTN *MatchLength) {
  while (*Supported != 0) {
    UINTN SupportedLength = TagLength(Supported);
    // Testing the length first keeps Supported[Length] inside the tag. The form "fr" takes "fr-FR"
    // but not "fro", whose next character is 'o'.
    if (SupportedLength >= Length && AsciiStrnCmp(Supported, Form, Length) == 0 &&
        (SupportedLength == Length || Supported[Length] == '-')) {
      *MatchLength = SupportedLength;
      return Supported;
    }
    Supported += SupportedLength;
    while (*Supported == ';') {
      Supported++;
    }
  }
  return NULL;
}

const CHAR8 *FindIso639(const CHAR8 *Supported, const CHAR8 *Language) {
  // Steps by whole codes: "engfra" is compared at 0 and 3, so "ngf" cannot match. One or two
  // leftover characters are ignored.
  for (UINTN Length = AsciiStrLen(Supported); Length >= 3; Length -= 3, Supported += 3) {
    if (AsciiStrnCmp(Supported, Language, 3) == 0) {
      return Supported;
    }
  }
  return NULL;
}

// The first supported language that matches Language, with its length.
const CHAR8 *MatchOne(const CHAR8 *Supported, BOOLEAN Iso639Language, const CHAR8 *Language, UINTN *MatchLength) {
  if (Iso639Language) {
    *MatchLength = 3;
    // A candidate shorter than three characters matches nothing; of a longer one only the first
    // three count.
    return AsciiStrnLenS(Language, 3) == 3 ? FindIso639(Supported, Language) : NULL;
  }
  // Whole tag first, then shorter prefixes cut at each '-'.
  for (UINTN Length = TagLength(Language); Length > 0;) {
    const CHAR8 *Match = FindRfc4646(Supported, Language, Length, MatchLength);
    if (Match != NULL) {
      return Match;
    }
    // For "fr-CA", Length goes from 5 to 3 here, then to 2, leaving "fr". Without a '-' it reaches
    // 0 and the search ends.
    while (Length > 0 && Language[Length - 1] != '-') {
      Length--;
    }
    if (Length > 0) {
      Length--;  // drop the '-' itself
    }
  }
  return NULL;
}

}  // namespace

CHAR8 *GetBestLanguage(const CHAR8 *SupportedLanguages, UINTN Iso639Language, ...) {
  if (SupportedLanguages == NULL) {
    return NULL;
  }
  VA_LIST Args;
  VA_START(Args, Iso639Language);
  const CHAR8 *Match = NULL;
  UINTN MatchLength = 0;
  // Match is tested before VA_ARG, so no argument is read after a hit.
  for (const CHAR8 *Language; Match == NULL && (Language = VA_ARG(Args, const CHAR8 *)) != NULL;) {
    Match = MatchOne(SupportedLanguages, Iso639Language != FALSE, Language, &MatchLength);
  }
  VA_END(Args);
  return Match != NULL ? CopyLanguage(Match, MatchLength) : NULL;
}
