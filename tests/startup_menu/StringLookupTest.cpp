// The three text lookups over the real package sets: the platform language,
// the en-US fallback, and the string provider.
#include "image/StringLookup.h"

#include "CiraMebxStrings.h"
#include "HiiLib.h"
#include "MemoryAllocationLib.h"
#include "PenlowFixture.h"
#include "ProviderString.h"
#include "StartupMenuStrings.h"

namespace penlowtest {
namespace {

// Turns a lookup's result into a value and frees its pool buffer, which the caller owns. Null
// becomes nullopt, so a missing text stays distinct from an empty one.
std::optional<std::u16string> Take(EFI_STRING Text) {
  if (Text == nullptr) {
    return std::nullopt;
  }
  std::u16string S(Text);
  FreePool(Text);
  return S;
}

// Registers the two package lists under their own GUIDs, so that each test can look the same ID up
// in either.
class StringLookupTest : public PenlowTest {
 protected:
  StringLookupTest() {
    Penlow = HiiAddPackages(&gPenlowFileGuid, nullptr, gStartupMenuStrings, nullptr);
    Tarvik = HiiAddPackages(&gTarvikCallerGuid, nullptr, gCiraMebxStrings, nullptr);
    // A provider found by an earlier test must not carry over into this one.
    ResetStringProviderCache();
  }
  ~StringLookupTest() override {
    HiiRemovePackages(Penlow);
    HiiRemovePackages(Tarvik);
  }
  std::optional<std::u16string> PenlowString(EFI_STRING_ID Id) { return Take(GetPackageString(&gPenlowFileGuid, Id)); }
  std::optional<std::u16string> TarvikString(EFI_STRING_ID Id) { return Take(GetPackageString(&gTarvikCallerGuid, Id)); }

  // Null if registration failed. ASSERT macros cannot be used in a constructor, so the first test
  // checks both handles.
  EFI_HII_HANDLE Penlow = nullptr;
  EFI_HII_HANDLE Tarvik = nullptr;
};

const std::u16string kKeyboardNotice = u"Keyboard layout will be changed to the selected language's layout";

// Shows that the fallback works string by string: under de-DE, Tarvik's ID 1 comes from the German
// package while IDs 2 and 3 come from the en-US one.
TEST_F(StringLookupTest, PlatformLanguageWithEnglishFallback) {
  ASSERT_NE(Penlow, nullptr);
  ASSERT_NE(Tarvik, nullptr);
  SetPlatformLang("de-DE");
  EXPECT_EQ(PenlowString(STR_BOOT_MENU), PenlowText("de-DE", STR_BOOT_MENU));
  // Guards the line above: it would also hold if the German package merely repeated the English
  // text.
  EXPECT_NE(PenlowString(STR_BOOT_MENU), u"Boot Menu (F9)");
  // Tarvik's de-DE package has no ID 2: the en-US text comes instead.
  EXPECT_EQ(TarvikString(2), u"Start Intel\u00AE CIRA (F4)");
  EXPECT_EQ(TarvikString(3), u"ME Setup (F6)");
  EXPECT_EQ(TarvikString(1), u"Deutsch");
  SetPlatformLang("fr-FR");
  EXPECT_EQ(TarvikString(2), u"Start Intel\u00AE CIRA (F4)");
}

// The first lookup runs before this test sets a platform language; the loop then tries an unknown
// tag, an empty one and a bare prefix.
TEST_F(StringLookupTest, UnknownOrMissingPlatformLanguageGivesEnglish) {
  EXPECT_EQ(PenlowString(STR_BOOT_MENU), u"Boot Menu (F9)");
  for (const char *Tag : {"xx-YY", "", "en"}) {
    SetPlatformLang(Tag);
    EXPECT_EQ(PenlowString(STR_SYSTEM_RESTORE), u"System Restore (F11)") << Tag;
  }
  // A language given by its prefix only matches its region's package.
  SetPlatformLang("fr");
  EXPECT_EQ(PenlowString(STR_SYSTEM_RESTORE), PenlowText("fr-FR", STR_SYSTEM_RESTORE));
}

// The French result is English because the fr-FR package itself stores the English notice. The
// Russian one is compared both ways, so that a fallback to en-US could not pass for it.
TEST_F(StringLookupTest, KeyboardNoticeIsEnglishExceptInRussian) {
  SetPlatformLang("fr-FR");
  EXPECT_EQ(PenlowString(STR_KEYBOARD_LAYOUT_NOTICE), kKeyboardNotice);
  SetPlatformLang("ru-RU");
  auto Russian = PenlowString(STR_KEYBOARD_LAYOUT_NOTICE);
  ASSERT_TRUE(Russian.has_value());
  EXPECT_NE(*Russian, kKeyboardNotice);
  EXPECT_EQ(*Russian, PenlowText("ru-RU", STR_KEYBOARD_LAYOUT_NOTICE));
}

TEST_F(StringLookupTest, EmptyTextIsATextAndUnknownIdsAndListsAreNot) {
  EXPECT_EQ(PenlowString(STR_LANGUAGE_MENU_SECOND_LINE), u"");
  // The menu's lists hold 13 strings, so 14 is the first ID past their end.
  EXPECT_EQ(PenlowString(14), std::nullopt);
  const EFI_GUID Unregistered = {9, 9, 9, {9, 9, 9, 9, 9, 9, 9, 9}};
  EXPECT_EQ(Take(GetPackageString(&Unregistered, 2)), std::nullopt);
  EXPECT_EQ(Take(GetPackageString(nullptr, 2)), std::nullopt);
  // This lookup takes the list's handle directly instead of finding the list by GUID.
  EXPECT_EQ(Take(GetStringWithFallback(Penlow, STR_CONTINUE_BOOT)), u"Continue Boot");
}

// Both lists have an ID 2 under the same GUID: "Other" in the later one, the F1 entry in the
// fixture's. The earlier registration must answer.
TEST_F(StringLookupTest, FirstListUnderAGuidWins) {
  auto Second = sim::BuildPackageArray({sim::BuildStringPackage("en-US", {u"English", u"Other"})});
  EFI_HII_HANDLE Other = HiiAddPackages(&gPenlowFileGuid, nullptr, Second.data(), nullptr);
  ASSERT_NE(Other, nullptr);
  EXPECT_EQ(PenlowString(2), u"System Information (F1)");
  // The fixture's destructor removes just its own two lists, so this one has to go here.
  HiiRemovePackages(Other);
}

// The provider is added after a lookup has already failed, with no cache reset in between, which
// shows that a miss is not remembered.
TEST_F(StringLookupTest, ProviderStringsFollowTheProvider) {
  // Absent: nothing, and it is looked for again at the next use.
  EXPECT_EQ(Take(GetProviderString(STRING_PROVIDER_LANGUAGE_ENTRY)), std::nullopt);
  AddStringProvider();
  EXPECT_EQ(Take(GetProviderString(STRING_PROVIDER_LANGUAGE_ENTRY)), u"Language");
  EXPECT_EQ(Take(GetProviderString(STRING_PROVIDER_FIFTEENTH_LANGUAGE)), u"\u0420\u0443\u0441\u0441\u043A\u0438\u0439");
  // Indexes from 111 on are not asked for.
  size_t Calls = Strings->Calls.size();
  EXPECT_EQ(Take(GetProviderString(STRING_PROVIDER_INDEX_LIMIT)), std::nullopt);
  EXPECT_EQ(Strings->Calls.size(), Calls);
  // A refused reference gives nothing.
  Strings->Answers.Then(sim::StringReference::Fail(EFI_NOT_FOUND));
  EXPECT_EQ(Take(GetProviderString(STRING_PROVIDER_FIRST_LANGUAGE)), std::nullopt);
}

// Only the language entry gets a German text. The first language's name has none and so must come
// back in English under the same platform language.
TEST_F(StringLookupTest, ProviderTextsFallBackToEnglishToo) {
  auto Texts = sim::StringProviderStandIn::StandardTexts();
  Texts[STRING_PROVIDER_LANGUAGE_ENTRY]["de-DE"] = u"Sprache";
  Strings.emplace(fw, Texts);
  SetPlatformLang("de-DE");
  EXPECT_EQ(Take(GetProviderString(STRING_PROVIDER_LANGUAGE_ENTRY)), u"Sprache");
  EXPECT_EQ(Take(GetProviderString(STRING_PROVIDER_FIRST_LANGUAGE)), u"English");
}

}  // namespace
}  // namespace penlowtest
