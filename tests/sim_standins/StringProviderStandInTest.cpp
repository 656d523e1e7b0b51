// The string provider keeps its texts where the platform's does, in an HII
// package list of its own, and the references it hands out read back through
// the HII database in every boot.
#include "HiiDatabase.h"
#include "SimTest.h"
#include "StringProviderStandIn.h"
#include "UefiBootServicesTableLib.h"

namespace {

class StringProviderStandInTest : public sim::SimTest {
 protected:
  EFI_STATUS Get(UINT32 Index, EFI_HII_HANDLE *Handle, EFI_STRING_ID *Id) {
    void *P = nullptr;
    EXPECT_EQ(gBS->LocateProtocol(&gStringProviderProtocolGuid, nullptr, &P), EFI_SUCCESS);
    return static_cast<StringProviderProtocol *>(P)->GetStringReference(Index, Handle, Id);
  }
  // The text an index names in one language, read back from the database.
  std::optional<std::u16string> TextOf(UINT32 Index, const std::string &Language) {
    EFI_HII_HANDLE Handle = nullptr;
    EFI_STRING_ID Id = 0;
    if (EFI_ERROR(Get(Index, &Handle, &Id))) {
      return std::nullopt;
    }
    return Hii.Text(Handle, Language, Id);
  }

  sim::HiiDatabase Hii{fw};
};

TEST_F(StringProviderStandInTest, StandardTextsCoverExactlyTheIndexesAskedFor) {
  sim::StringProviderStandIn Strings(fw);
  EXPECT_EQ(TextOf(STRING_PROVIDER_LANGUAGE_ENTRY, "en-US"), u"Language");
  EXPECT_EQ(TextOf(STRING_PROVIDER_FIRST_LANGUAGE, "en-US"), u"English");
  EXPECT_EQ(TextOf(STRING_PROVIDER_FIRST_LANGUAGE + 2, "en-US"), u"Deutsch");
  EXPECT_EQ(TextOf(STRING_PROVIDER_LAST_LANGUAGE, "en-US"), u"繁体中文");
  EXPECT_EQ(TextOf(STRING_PROVIDER_FIFTEENTH_LANGUAGE, "en-US"), u"Русский");
  for (UINT32 Index : {0u, 83u, 99u, 109u, STRING_PROVIDER_INDEX_LIMIT}) {
    EFI_HII_HANDLE Handle = nullptr;
    EFI_STRING_ID Id = 7;
    EXPECT_EQ(Get(Index, &Handle, &Id), EFI_NOT_FOUND) << Index;
    EXPECT_EQ(Id, 7) << "a failed lookup writes nothing";
  }
}

TEST_F(StringProviderStandInTest, ReferencesHoldInEveryBootAndCallsAreRecorded) {
  sim::StringProviderStandIn Strings(fw, {{84, {{"en-US", u"Language"}, {"de-DE", u"Sprache"}}}});
  Strings.Answers.Then(sim::StringReference::Fail(EFI_DEVICE_ERROR));
  EFI_HII_HANDLE Handle = nullptr;
  EFI_STRING_ID Id = 0;
  EXPECT_EQ(Get(84, &Handle, &Id), EFI_DEVICE_ERROR);
  EXPECT_EQ(TextOf(84, "de-DE"), u"Sprache");
  ASSERT_EQ(Strings.Calls.size(), 2u);
  EXPECT_EQ(Strings.Calls[0].Status, EFI_DEVICE_ERROR);
  EXPECT_EQ(Strings.Calls[1].Index, 84u);
  EXPECT_NE(Strings.Calls[1].HandleWritten, nullptr);
  EXPECT_TRUE(sim::SameGuid(*Hii.GuidOf(Strings.Calls[1].HandleWritten), sim::StringProviderStandIn::PackageListGuid));

  // The database starts empty in the next boot; the provider registers again.
  fw.NextBoot();
  EXPECT_EQ(TextOf(84, "en-US"), u"Language");
  EXPECT_EQ(Hii.Lists().size(), 1u);
}

}  // namespace
