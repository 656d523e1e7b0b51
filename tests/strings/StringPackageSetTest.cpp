// The three string package sets as the images carry them (the generated
// arrays linked in), decoded and compared with their .uni sources and with
// the contract other components rely on: the language tags and their order,
// the header fields, the English texts and the languages that keep English.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "CiraMebxStrings.h"
#include "PackageSetDecoder.h"
#include "PreBootAuthStrings.h"
#include "StartupMenuStrings.h"
#include "UniSource.h"

namespace {

// The order counts: the packages' tags are compared with this list position by position.
const std::vector<std::string> kFifteenLanguages = {"en-US", "da-DA", "de-DE", "es-ES", "fi-FI",
                                                    "fr-FR", "it-IT", "ja-JA", "nl-BE", "no-NO",
                                                    "pt-PT", "sv-SV", "zh-CN", "zh-TW", "ru-RU"};
// After en-US this runs in the reverse order of the list above, and it has no ru-RU.
const std::vector<std::string> kCiraMebxLanguages = {"en-US", "zh-TW", "zh-CN", "sv-SV", "pt-PT", "no-NO", "nl-BE",
                                                     "ja-JA", "it-IT", "fr-FR", "fi-FI", "es-ES", "de-DE", "da-DA"};

// Expected text of string ID 1 in each package. It is read with at(), so a package with a tag not
// listed here fails the test by an exception.
const std::map<std::string, std::u16string> kLanguageNames = {
    {"en-US", u"English"},    {"da-DA", u"Dansk"},     {"de-DE", u"Deutsch"},    {"es-ES", u"Español"},
    {"fi-FI", u"Suomi"},      {"fr-FR", u"Français"},  {"it-IT", u"Italiano"},   {"ja-JA", u"にほんご"},
    {"nl-BE", u"Nederlands"}, {"no-NO", u"Norsk"},     {"pt-PT", u"Português"},  {"sv-SV", u"Svenska"},
    {"zh-CN", u"简体中文"},   {"zh-TW", u"繁体中文"},  {"ru-RU", u"Русский"},
};

const std::vector<std::u16string> kStartupMenuEnglish = {
    u"English",
    u"System Information (F1)",
    u"Startup Menu",
    u"System Diagnostics (F2)",
    u"3rd Party Option ROM Management (F3)",
    u"Boot Menu (F9)",
    u"BIOS Setup (F10)",
    u"System Restore (F11)",
    u"Network (PXE) Boot (F12)",
    u"Update System BIOS",
    u"Continue Boot",
    u"Keyboard layout will be changed to the selected language's layout",
    u"",
};
const std::vector<std::u16string> kCiraMebxEnglish = {u"English", u"Start Intel\u00AE CIRA (F4)", u"ME Setup (F6)"};
// Index 4, the prompt to press Enter, and index 5, the empty text, are special cases in the tests
// below.
const std::vector<std::u16string> kPreBootAuthEnglish = {
    u"English",
    u"An error was reported by the preboot authentication application.",
    u"If it occurs again, please contact an OQ support representative.",
    u"The preboot authentication application cannot be found.",
    u"Press Enter key to attempt boot without authenticating.",
    u"",
};

// Each set with what other components rely on: its languages in order and
// its English texts.
struct PackageSetUnderTest {
  const char *Name;
  const UINT8 *Bytes;
  size_t Size;
  const char *UniPath;
  // References, not copies: the lists they name have to live as long as the table.
  const std::vector<std::string> &Languages;
  const std::vector<std::u16string> &English;
};

// The tests below pick sets by position (0 the menu, 1 CIRA/MEBx, 2 preboot authentication), so a
// new set belongs at the end.
const PackageSetUnderTest kSets[] = {
    {"StartupMenu", gStartupMenuStrings, gStartupMenuStringsSize, OQ_STARTUP_MENU_UNI, kFifteenLanguages,
     kStartupMenuEnglish},
    {"CiraMebx", gCiraMebxStrings, gCiraMebxStringsSize, OQ_CIRA_MEBX_UNI, kCiraMebxLanguages, kCiraMebxEnglish},
    {"PreBootAuth", gPreBootAuthStrings, gPreBootAuthStringsSize, OQ_PREBOOT_AUTH_UNI, kFifteenLanguages,
     kPreBootAuthEnglish},
};

DecodedPackageSet Decode(const PackageSetUnderTest &Set) { return DecodePackageSet(Set.Bytes, Set.Size); }

// The result points into Set and is valid only as long as Set is; null means that no package has
// the tag.
const DecodedStringPackage *Find(const DecodedPackageSet &Set, const std::string &Tag) {
  for (const auto &P : Set.Packages)
    if (P.Language == Tag) return &P;
  return nullptr;
}

std::vector<std::string> Tags(const DecodedPackageSet &Set) {
  std::vector<std::string> Out;
  for (const auto &P : Set.Packages) Out.push_back(P.Language);
  return Out;
}

// True as soon as one UTF-16 unit lies in the range, both ends included. One is enough because
// translated texts also carry Latin parts such as "(F9)".
bool HasCharIn(const std::u16string &Text, char16_t First, char16_t Last) {
  for (char16_t C : Text)
    if (C >= First && C <= Last) return true;
  return false;
}

// Reads the .uni source and the linked bytes by separate ways and compares the two, package by
// package in the order of the source's languages.
TEST(StringPackageSets, MatchTheirSourcesByteForByte) {
  for (const auto &Set : kSets) {
    SCOPED_TRACE(Set.Name);
    UniSource Src = ReadUniSource(Set.UniPath);
    ASSERT_EQ(Src.Error, "");
    // ID 1 is the language's own name, so the source's strings must count up from 2 without a gap;
    // otherwise their positions in a package would not match their IDs.
    for (size_t I = 0; I < Src.Strings.size(); ++I) EXPECT_EQ(Src.Strings[I].Id, I + 2) << Src.Strings[I].Name;

    DecodedPackageSet Decoded = Decode(Set);
    ASSERT_EQ(Decoded.Error, "");
    EXPECT_EQ(Decoded.DeclaredSize, Set.Size);
    ASSERT_EQ(Decoded.Packages.size(), Src.Languages.size());
    for (size_t I = 0; I < Src.Languages.size(); ++I) {
      const DecodedStringPackage &P = Decoded.Packages[I];
      SCOPED_TRACE(Src.Languages[I].Tag);
      EXPECT_EQ(P.Language, Src.Languages[I].Tag);
      // 46 fixed bytes, a five-letter tag and its NUL make 52, and the first string block follows
      // directly.
      EXPECT_EQ(P.HdrSize, 52u);
      EXPECT_EQ(P.StringInfoOffset, 52u);
      EXPECT_EQ(P.LanguageWindow, (std::array<uint16_t, 16>{}));
      // The header names its language by string ID, and ID 1 is that name.
      EXPECT_EQ(P.LanguageName, 1u);
      EXPECT_EQ(P.EndBlocks, 1u);
      EXPECT_EQ(P.Strings, Src.ExpectedStrings(Src.Languages[I]));
    }
  }
}

// The tags in their order, each language's own name as ID 1, and the
// system's English texts verbatim.
TEST(StringPackageSets, CarryTheListedLanguagesAndEnglishTexts) {
  for (const auto &Set : kSets) {
    SCOPED_TRACE(Set.Name);
    DecodedPackageSet Decoded = Decode(Set);
    ASSERT_EQ(Decoded.Error, "");
    EXPECT_EQ(Tags(Decoded), Set.Languages);
    for (const auto &P : Decoded.Packages) {
      // Must stop the test here, since the next line reads the first string.
      ASSERT_FALSE(P.Strings.empty()) << P.Language;
      EXPECT_EQ(P.Strings[0], kLanguageNames.at(P.Language)) << P.Language;
    }
    const DecodedStringPackage *English = Find(Decoded, "en-US");
    ASSERT_NE(English, nullptr);
    // Comparing whole vectors also catches a missing or an extra string.
    EXPECT_EQ(English->Strings, Set.English);
  }
}

// IDs that stay English, IDs that are present and empty, and the CIRA/MEBx
// packages that hold their language name alone.
TEST(StringPackageSets, KeepTheListedExceptions) {
  DecodedPackageSet Menu = Decode(kSets[0]);
  DecodedPackageSet Cira = Decode(kSets[1]);
  DecodedPackageSet Auth = Decode(kSets[2]);
  // Joined, the three errors are empty only if each of them is.
  ASSERT_EQ(Menu.Error + Cira.Error + Auth.Error, "");

  for (const auto &P : Menu.Packages) {
    SCOPED_TRACE(P.Language);
    // Also guards the reads of indexes 11 and 12 below.
    ASSERT_EQ(P.Strings.size(), 13u);
    if (P.Language == "ru-RU") {
      EXPECT_NE(P.Strings[11], kStartupMenuEnglish[11]);
      EXPECT_TRUE(HasCharIn(P.Strings[11], u'\u0400', u'\u04FF'));
    } else {
      EXPECT_EQ(P.Strings[11], kStartupMenuEnglish[11]);
    }
    EXPECT_EQ(P.Strings[12], u"");
  }
  for (const auto &P : Auth.Packages) {
    SCOPED_TRACE(P.Language);
    ASSERT_EQ(P.Strings.size(), 6u);
    // The Danish package keeps the English text for ID 5; the others, apart from en-US itself,
    // must differ from it.
    if (P.Language == "da-DA" || P.Language == "en-US")
      EXPECT_EQ(P.Strings[4], kPreBootAuthEnglish[4]);
    else
      EXPECT_NE(P.Strings[4], kPreBootAuthEnglish[4]);
    EXPECT_EQ(P.Strings[5], u"");
  }
  // With nothing beyond ID 1, the other languages get the menu entries' texts through the en-US
  // fallback.
  for (const auto &P : Cira.Packages) EXPECT_EQ(P.Strings.size(), P.Language == "en-US" ? 3u : 1u) << P.Language;
}

// Every other text is a translation of its own: not empty, not the English
// text, in the language's script, with the English hotkey hint kept.
TEST(StringPackageSets, TranslateEveryOtherText) {
  // One text that the translation checks skip. Set is an index into kSets.
  struct Kept {
    size_t Set;
    const char *Language;  // nullptr: every language
    size_t Index;          // into Strings, string ID - 1
  };
  // The notice at index 11 is skipped for Russian too, although it is translated there, because
  // the test above already checks it.
  const Kept kKeptEnglishOrEmpty[] = {{0, nullptr, 11}, {0, nullptr, 12}, {2, "da-DA", 4}, {2, nullptr, 5}};

  // Set 1 is left out: its packages other than en-US hold no text to compare.
  for (size_t S : {size_t{0}, size_t{2}}) {
    DecodedPackageSet Decoded = Decode(kSets[S]);
    ASSERT_EQ(Decoded.Error, "");
    for (const auto &P : Decoded.Packages) {
      if (P.Language == "en-US") continue;
      // Starts at 1 to pass over the language's own name.
      for (size_t I = 1; I < P.Strings.size(); ++I) {
        bool IsKept = false;
        for (const Kept &K : kKeptEnglishOrEmpty)
          IsKept |= K.Set == S && K.Index == I && (K.Language == nullptr || P.Language == K.Language);
        if (IsKept) continue;
        SCOPED_TRACE(std::string(kSets[S].Name) + " " + P.Language + " ID " + std::to_string(I + 1));
        const std::u16string &Text = P.Strings[I];
        // Needs an English text at the same index, so a package must not have more strings than
        // the English list.
        const std::u16string &Source = kSets[S].English[I];
        EXPECT_FALSE(Text.empty());
        EXPECT_NE(Text, Source);
        // For "Boot Menu (F9)" this finds position 9, and the key " (F9)" must end the translation
        // too. Searching for " (F" passes over the "(PXE)" in the network entry, and texts without
        // a hint skip the check.
        size_t Hint = Source.rfind(u" (F");
        if (Hint != std::u16string::npos) {
          std::u16string Key = Source.substr(Hint);
          EXPECT_TRUE(Text.size() >= Key.size() && Text.compare(Text.size() - Key.size(), Key.size(), Key) == 0);
        }
        if (P.Language == "ru-RU") EXPECT_TRUE(HasCharIn(Text, u'\u0400', u'\u04FF'));
        // Japanese may be written in kana alone or with ideographs, so either range will do.
        if (P.Language == "ja-JA") EXPECT_TRUE(HasCharIn(Text, u'\u3040', u'\u30FF') || HasCharIn(Text, u'\u4E00', u'\u9FFF'));
        if (P.Language.rfind("zh-", 0) == 0) EXPECT_TRUE(HasCharIn(Text, u'\u4E00', u'\u9FFF'));
      }
    }
  }
}

// The decoder must see the faults the comparison above relies on it to see.
TEST(PackageSetDecoder, RejectsCorruptSets) {
  // Each case changes one byte in a fresh copy of this set, so a rejection can come only from that
  // byte.
  const PackageSetUnderTest &Base = kSets[1];
  struct Case {
    const char *Name;
    size_t Offset;
    UINT8 Value;
  };
  // Offsets count from the start of the array: 4 skips the size word, and the package header's
  // bytes 0 to 2 are the length and byte 3 the type. Setting the second byte of HdrSize to 0x40
  // turns 52 into 0x4034, or 16436. At 4 + 52 stands the first package's first block type.
  const Case kCases[] = {
      {"size word one off", 0, static_cast<UINT8>(Base.Bytes[0] + 1)},
      {"package type not strings", 4 + 3, 0x05},
      {"package length past the set", 4 + 2, 0x7F},
      {"HdrSize past the package", 4 + 4 + 1, 0x40},
      {"block type other than UCS-2", 4 + 52, 0x15},
      {"SIBT_END before the last block", 4 + 52, 0x00},
  };
  for (const Case &C : kCases) {
    SCOPED_TRACE(C.Name);
    std::vector<UINT8> Bytes(Base.Bytes, Base.Bytes + Base.Size);
    // A value equal to the byte already there would leave the set intact and test nothing.
    ASSERT_NE(Bytes[C.Offset], C.Value);
    Bytes[C.Offset] = C.Value;
    EXPECT_NE(DecodePackageSet(Bytes.data(), Bytes.size()).Error, "");
  }

  // Drops the last byte and rewrites the size word to match, so that the size comparison passes
  // and the fault has to be found further in: the last package now claims one byte more than
  // remains.
  std::vector<UINT8> Truncated(Base.Bytes, Base.Bytes + Base.Size - 1);
  uint32_t Size = static_cast<uint32_t>(Truncated.size());
  std::memcpy(Truncated.data(), &Size, sizeof Size);
  EXPECT_NE(DecodePackageSet(Truncated.data(), Truncated.size()).Error, "");
}

}  // namespace
