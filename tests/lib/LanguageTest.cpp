#include <gtest/gtest.h>

#include <string>

#include "MemoryAllocationLib.h"
#include "TestPool.h"
#include "UefiLib.h"

namespace {

class BestLanguage : public PoolTest {};

std::string Take(CHAR8 *Language) {
  std::string S = Language != nullptr ? Language : "<NULL>";
  FreePool(Language);
  return S;
}

constexpr const CHAR8 *kPenlow =
    "en-US;da-DA;de-DE;es-ES;fi-FI;fr-FR;it-IT;ja-JA;nl-BE;no-NO;pt-PT;sv-SV;zh-CN;zh-TW;ru-RU";

TEST_F(BestLanguage, Rfc4646Table) {
  struct {
    const CHAR8 *Supported;
    const CHAR8 *Candidate;
    const char *Want;
  } Cases[] = {
      {kPenlow, "de-DE", "de-DE"},
      {kPenlow, "fr", "fr-FR"},        // a bare language selects its region
      {kPenlow, "fr-CA", "fr-FR"},     // an unsupported region falls back to the language
      {kPenlow, "fr-CA-x-y", "fr-FR"},
      {kPenlow, "zh-TW", "zh-TW"},     // the whole tag wins over an earlier same-language tag
      {kPenlow, "zh", "zh-CN"},        // first supported tag of the language
      {kPenlow, "ja-JA", "ja-JA"},
      {kPenlow, "ja-JP", "ja-JA"},
      {kPenlow, "en", "en-US"},
      {kPenlow, "e", "<NULL>"},        // prefixes are cut at '-', not at any character
      {kPenlow, "xx-YY", "<NULL>"},
      {kPenlow, "", "<NULL>"},
      {"en;en-US", "en-US", "en-US"},
      {"en;en-US", "en-GB", "en"},
      {"en-US;fr-FR", "fr-FR;en-US", "fr-FR"},  // a candidate list counts by its first tag
      {"", "en-US", "<NULL>"},
  };
  for (const auto &C : Cases) {
    EXPECT_EQ(Take(GetBestLanguage(C.Supported, FALSE, C.Candidate, nullptr)), C.Want)
        << C.Supported << " / " << C.Candidate;
  }
}

TEST_F(BestLanguage, CandidatesInOrderWithFallbackToFirstSupported) {
  // The HII string lookup asks for the requested language, then the platform
  // language, then the list itself, whose first tag is the fallback.
  EXPECT_EQ(Take(GetBestLanguage(kPenlow, FALSE, "", "xx-XX", kPenlow, nullptr)), "en-US");
  EXPECT_EQ(Take(GetBestLanguage(kPenlow, FALSE, "", "de-AT", kPenlow, nullptr)), "de-DE");
  EXPECT_EQ(Take(GetBestLanguage(kPenlow, FALSE, "ru-RU", "de-DE", kPenlow, nullptr)), "ru-RU");
  EXPECT_EQ(Take(GetBestLanguage(kPenlow, FALSE, nullptr)), "<NULL>");
  EXPECT_EQ(GetBestLanguage(nullptr, FALSE, "en-US", nullptr), nullptr);
}

TEST_F(BestLanguage, Iso639Codes) {
  EXPECT_EQ(Take(GetBestLanguage("engfradeu", TRUE, "fra", nullptr)), "fra");
  EXPECT_EQ(Take(GetBestLanguage("engfradeu", TRUE, "spa", "deu", nullptr)), "deu");
  EXPECT_EQ(Take(GetBestLanguage("engfradeu", TRUE, "ra", nullptr)), "<NULL>");
  EXPECT_EQ(Take(GetBestLanguage("engfr", TRUE, "fr", nullptr)), "<NULL>");
}

TEST_F(BestLanguage, OutOfMemoryGivesNull) {
  testpool::FailAfter(0);
  EXPECT_EQ(GetBestLanguage(kPenlow, FALSE, "en-US", nullptr), nullptr);
}

}  // namespace
