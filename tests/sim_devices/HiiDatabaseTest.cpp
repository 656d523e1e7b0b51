// The HII database and string protocols as modules reach them, and lib's
// HII helpers on top of them with a real two-language string package.
#include <cstring>

#include "Bytes.h"
#include "HiiDatabase.h"
#include "HiiLib.h"
#include "MemoryAllocationLib.h"
#include "SimTest.h"
#include "Sweep.h"
#include "UefiBootServicesTableLib.h"

namespace {

// One GUID serves all the lists here. It is a label and not a key: two lists may carry it at once,
// and lib's lookup by GUID gives back an array of handles.
const EFI_GUID kListGuid = sim::GuidFromText("9d8243e8-8381-453d-aceb-c350ee7757ca");

// en-US carries IDs 1-3 (3 is empty); de-DE carries 1 and 2 only.
std::vector<std::vector<uint8_t>> TwoLanguages() {
  // A string's place in the braces is its ID, counting from 1. The order of the two packages
  // matters as well: en-US comes first, so it heads the language list and is what lib falls back
  // to.
  return {sim::BuildStringPackage("en-US", {u"English", u"Boot Menu (F9)", u""}),
          sim::BuildStringPackage("de-DE", {u"Deutsch", u"Startmen\u00fc (F9)"})};
}

// Hii is a member built on fw, so the database protocols are installed before SetUp looks them up.
// The tests drive them through Db and Str as a module would, and use Hii to see inside the
// database.
class HiiDatabaseTest : public sim::SimTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(gBS->LocateProtocol(&gEfiHiiDatabaseProtocolGuid, nullptr, (VOID **)&Db), EFI_SUCCESS);
    ASSERT_EQ(gBS->LocateProtocol(&gEfiHiiStringProtocolGuid, nullptr, (VOID **)&Str), EFI_SUCCESS);
  }
  // A refused list fails the test without stopping it and leaves H null, so use this for lists
  // that must be accepted. The null third argument means the list belongs to no driver handle.
  EFI_HII_HANDLE Register(const std::vector<uint8_t> &List) {
    EFI_HII_HANDLE H = nullptr;
    EXPECT_EQ(Db->NewPackageList(Db, reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER *>(List.data()), nullptr, &H),
              EFI_SUCCESS);
    return H;
  }
  // Stores the tag as ASCII with its NUL counted in the size: "de-DE" becomes six bytes.
  void SetPlatformLang(const std::string &Tag) {
    std::vector<uint8_t> Value(Tag.begin(), Tag.end());
    Value.push_back(0);
    fw.Variables().Preset(u"PlatformLang", gEfiGlobalVariableGuid,
                          EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS,
                          Value);
  }
  // Keeps a missing string apart from an empty one: null gives "<NULL>", while a present string
  // without text gives "".
  std::string Text(EFI_STRING S) { return S ? sim::Utf8(S) : "<NULL>"; }

  sim::HiiDatabase Hii{fw};
  EFI_HII_DATABASE_PROTOCOL *Db = nullptr;
  EFI_HII_STRING_PROTOCOL *Str = nullptr;
};

TEST_F(HiiDatabaseTest, GetStringGivesTextOrSaysWhyNot) {
  EFI_HII_HANDLE H = Register(sim::BuildPackageList(kListGuid, TwoLanguages()));
  struct Case {
    const char *Language;
    EFI_STRING_ID Id;
    EFI_STATUS Status;
    std::u16string Text;
  };
  // The status depends on whether any language holds the ID. ID 1 exists in the list, so asking
  // for it in fr-FR blames the language; ID 4 exists nowhere, so asking for it in en-US blames the
  // ID.
  const Case Cases[] = {
      {"en-US", 2, EFI_SUCCESS, u"Boot Menu (F9)"},
      {"EN-us", 2, EFI_SUCCESS, u"Boot Menu (F9)"},   // tags compare without case
      {"de-DE", 2, EFI_SUCCESS, u"Startmen\u00fc (F9)"},
      {"en-US", 3, EFI_SUCCESS, u""},                 // present and empty
      {"de-DE", 3, EFI_INVALID_LANGUAGE, u""},        // only en-US has it
      {"fr-FR", 1, EFI_INVALID_LANGUAGE, u""},        // a language the list lacks
      {"en-US", 4, EFI_NOT_FOUND, u""},               // no language has it
      {"en-US", 0, EFI_NOT_FOUND, u""},
  };
  for (const Case &C : Cases) {
    CHAR16 Buffer[64];
    // Size is the capacity in bytes on the way in and the bytes used on the way out, so it has to
    // be set again for each case.
    UINTN Size = sizeof(Buffer);
    EXPECT_EQ(Str->GetString(Str, C.Language, H, C.Id, Buffer, &Size, nullptr), C.Status)
        << C.Language << " " << C.Id;
    if (C.Status == EFI_SUCCESS) {
      EXPECT_EQ(std::u16string(Buffer), C.Text);
      // The NUL is counted: "Boot Menu (F9)" has 14 characters and gives 30 bytes, and the empty
      // string still gives 2.
      EXPECT_EQ(Size, (C.Text.size() + 1) * sizeof(CHAR16));
    }
  }

  // Too small a buffer: the size needed, NUL included, and nothing written.
  CHAR16 Small[2] = {u'x', u'x'};
  UINTN Size = sizeof(Small);
  EXPECT_EQ(Str->GetString(Str, "en-US", H, 2, Small, &Size, nullptr), EFI_BUFFER_TOO_SMALL);
  // 14 characters and the NUL, although the buffer offered holds two CHAR16.
  EXPECT_EQ(Size, 15 * sizeof(CHAR16));
  EXPECT_EQ(Small[0], u'x');
  // With Size 0 a null buffer is a plain question for the size. With Size 4, below, the same null
  // pointer is an error, because the caller claims room that it does not have.
  Size = 0;
  EXPECT_EQ(Str->GetString(Str, "en-US", H, 2, nullptr, &Size, nullptr), EFI_BUFFER_TOO_SMALL);
  Size = 4;
  EXPECT_EQ(Str->GetString(Str, "en-US", H, 2, nullptr, &Size, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Str->GetString(Str, "en-US", &Size, 2, Small, &Size, nullptr), EFI_NOT_FOUND);  // not a list handle

  char Languages[32];
  Size = 4;
  EXPECT_EQ(Str->GetLanguages(Str, H, Languages, &Size), EFI_BUFFER_TOO_SMALL);
  // "en-US;de-DE" is 11 characters, and the NUL makes 12. The second call passes this 12 back as
  // its capacity, so an exact fit must be enough.
  EXPECT_EQ(Size, 12u);
  EXPECT_EQ(Str->GetLanguages(Str, H, Languages, &Size), EFI_SUCCESS);
  EXPECT_STREQ(Languages, "en-US;de-DE");
}

TEST_F(HiiDatabaseTest, ListsAreFoundByTypeAndGuidExportedAndRemoved) {
  EFI_GUID Marker = sim::GuidFromText("d77c900d-a1c7-41c5-b989-0c3d37fca432");
  auto StringsOnly = sim::BuildPackageList(kListGuid, TwoLanguages());
  EFI_HII_HANDLE A = Register(StringsOnly);
  EFI_HII_HANDLE B = Register(sim::BuildPackageList(kListGuid, {sim::BuildGuidPackage(Marker, {7})}));
  ASSERT_NE(A, B);  // two lists may share a GUID

  // Length goes in as bytes of room and comes out as bytes used. After a failure it says nothing
  // about filled slots, so the result is then an empty vector.
  auto ListOf = [&](UINT8 Type, const EFI_GUID *Guid, EFI_STATUS Expected) {
    EFI_HII_HANDLE Handles[4] = {};
    UINTN Length = sizeof(Handles);
    EXPECT_EQ(Db->ListPackageLists(Db, Type, Guid, &Length, Handles), Expected);
    return std::vector<EFI_HII_HANDLE>(Handles, Handles + (Expected == EFI_SUCCESS ? Length / sizeof(EFI_HII_HANDLE) : 0));
  };
  EXPECT_EQ(ListOf(EFI_HII_PACKAGE_TYPE_ALL, nullptr, EFI_SUCCESS), (std::vector<EFI_HII_HANDLE>{A, B}));
  // A holds two string packages and is still listed once.
  EXPECT_EQ(ListOf(EFI_HII_PACKAGE_STRINGS, nullptr, EFI_SUCCESS), (std::vector<EFI_HII_HANDLE>{A}));
  EXPECT_EQ(ListOf(EFI_HII_PACKAGE_TYPE_GUID, &Marker, EFI_SUCCESS), (std::vector<EFI_HII_HANDLE>{B}));
  ListOf(EFI_HII_PACKAGE_TYPE_GUID, &kListGuid, EFI_NOT_FOUND);  // the list's GUID is not a package GUID
  ListOf(EFI_HII_PACKAGE_FORMS, nullptr, EFI_NOT_FOUND);
  ListOf(EFI_HII_PACKAGE_TYPE_GUID, nullptr, EFI_INVALID_PARAMETER);
  // One byte has no room for even a single handle. The call must then report the size for both
  // lists and not write to One.
  UINTN Length = 1;
  EFI_HII_HANDLE One;
  EXPECT_EQ(Db->ListPackageLists(Db, EFI_HII_PACKAGE_TYPE_ALL, nullptr, &Length, &One), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(Length, 2 * sizeof(EFI_HII_HANDLE));

  // Export gives the list back byte for byte.
  UINTN Size = 0;
  // The usual two calls: the first, with no buffer, fetches the size, and the second fills a
  // vector of just that size.
  EXPECT_EQ(Db->ExportPackageLists(Db, A, &Size, nullptr), EFI_BUFFER_TOO_SMALL);
  std::vector<uint8_t> Out(Size);
  EXPECT_EQ(Db->ExportPackageLists(Db, A, &Size, reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER *>(Out.data())),
            EFI_SUCCESS);
  EXPECT_EQ(Out, StringsOnly);

  // Starts as a non-null dummy, so the null seen below must have been written by the call. Null is
  // right because Register names no driver.
  EFI_HANDLE Driver = &Size;
  EXPECT_EQ(Db->GetPackageListHandle(Db, A, &Driver), EFI_SUCCESS);
  EXPECT_EQ(Driver, nullptr);

  // Once removed, A is a dead handle for the database and string protocols alike. B has the same
  // list GUID and must stay, which shows that removal goes by handle.
  EXPECT_EQ(Db->RemovePackageList(Db, A), EFI_SUCCESS);
  EXPECT_EQ(Db->RemovePackageList(Db, A), EFI_NOT_FOUND);
  CHAR16 Buffer[32];
  Size = sizeof(Buffer);
  EXPECT_EQ(Str->GetString(Str, "en-US", A, 1, Buffer, &Size, nullptr), EFI_NOT_FOUND);
  EXPECT_EQ(Hii.Lists(), (std::vector<EFI_HII_HANDLE>{B}));
}

TEST_F(HiiDatabaseTest, CorruptListIsRefusedAndNothingRegistered) {
  auto List = sim::BuildPackageList(kListGuid, TwoLanguages());
  // 20 bytes of list header (GUID and length) and 4 of package header lead to the low byte of the
  // header size. 0xFF claims 255 bytes of header, more than this short package holds.
  List[20 + 4] = 0xFF;  // the first string package's header size
  EFI_HII_HANDLE H = nullptr;
  EXPECT_EQ(Db->NewPackageList(Db, reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER *>(List.data()), nullptr, &H),
            EFI_INVALID_PARAMETER);
  // The list is refused as a whole: the intact de-DE package does not get in on its own.
  EXPECT_TRUE(Hii.Lists().empty());
  EXPECT_EQ(Hii.Refused(), 1u);
}

TEST_F(HiiDatabaseTest, NewStringReservesTheIdAndSetStringChangesText) {
  EFI_HII_HANDLE H = Register(sim::BuildPackageList(kListGuid, TwoLanguages()));
  EFI_STRING_ID Id = 0;
  ASSERT_EQ(Str->NewString(Str, H, &Id, "de-DE", nullptr, const_cast<CHAR16 *>(u"Neu"), nullptr), EFI_SUCCESS);
  // The highest ID in use is 3, and it is in en-US. De-DE ends at 2, yet its new string gets 4,
  // because an ID means the same string in all languages of the list.
  EXPECT_EQ(Id, 4);
  EXPECT_EQ(Hii.Text(H, "de-DE", 4), u"Neu");
  CHAR16 Buffer[16];
  UINTN Size = sizeof(Buffer);
  // ID 4 is now taken but has German text only, so the English request fails on the language and
  // not on the ID.
  EXPECT_EQ(Str->GetString(Str, "en-US", H, 4, Buffer, &Size, nullptr), EFI_INVALID_LANGUAGE);
  EXPECT_EQ(Str->SetString(Str, H, 2, "de-DE", const_cast<CHAR16 *>(u"Men\u00fc"), nullptr), EFI_SUCCESS);
  EXPECT_EQ(Hii.Text(H, "de-DE", 2), u"Men\u00fc");
  // SetString changes text that is there and does not add any: ID 3 exists in en-US, but de-DE has
  // no such string.
  EXPECT_EQ(Str->SetString(Str, H, 3, "de-DE", const_cast<CHAR16 *>(u"x"), nullptr), EFI_NOT_FOUND);
}

TEST_F(HiiDatabaseTest, ANewBootStartsWithAnEmptyDatabase) {
  Register(sim::BuildPackageList(kListGuid, TwoLanguages()));
  // The Hii object outlives the boot while its lists do not. Db was found in the boot before, so
  // the protocol is located afresh and compared with what Hii gives now.
  fw.NextBoot();
  EXPECT_TRUE(Hii.Lists().empty());
  EFI_HII_DATABASE_PROTOCOL *Again = nullptr;
  EXPECT_EQ(gBS->LocateProtocol(&gEfiHiiDatabaseProtocolGuid, nullptr, (VOID **)&Again), EFI_SUCCESS);
  EXPECT_EQ(Again, Hii.Database());
}

// ---- lib's HII helpers ------------------------------------------------------------

TEST_F(HiiDatabaseTest, LibReadsThePlatformLanguageAndFallsBackToEnglish) {
  auto Array = sim::BuildPackageArray(TwoLanguages());
  // The packages are passed as a variable argument list, and the last nullptr ends it. The nullptr
  // before the array is the driver handle, which these strings do not need.
  EFI_HII_HANDLE H = HiiAddPackages(&kListGuid, nullptr, Array.data(), nullptr);
  ASSERT_NE(H, nullptr);

  CHAR8 *Languages = HiiGetSupportedLanguages(H);
  EXPECT_STREQ(Languages, "en-US;de-DE");
  FreePool(Languages);
  // The result is a pool array closed by a null handle, so one match takes two slots. The caller
  // frees it.
  EFI_HII_HANDLE *Handles = HiiGetHiiHandles(&kListGuid);
  ASSERT_NE(Handles, nullptr);
  EXPECT_EQ(Handles[0], H);
  EXPECT_EQ(Handles[1], nullptr);
  FreePool(Handles);

  struct Case {
    const char *PlatformLang;  // nullptr: the variable is absent
    EFI_STRING_ID Id;
    const char *Asked;
    const char *Expected;
  };
  // The language is picked first and the string is then looked up in that language alone. That is
  // why de-DE with ID 3 gives null and not the English text.
  const Case Cases[] = {
      {"de-DE", 2, nullptr, "Startmen\u00fc (F9)"},  // the platform language
      {"de", 2, nullptr, "Startmen\u00fc (F9)"},     // a prefix of it
      {"fr-FR", 2, nullptr, "Boot Menu (F9)"},      // no match: the list's first language
      {nullptr, 2, nullptr, "Boot Menu (F9)"},
      {"de-DE", 3, nullptr, "<NULL>"},              // de-DE lacks ID 3 ...
      {"de-DE", 3, "en-US", ""},                    // ... and en-US asked for gives it
      {"en-US", 3, nullptr, ""},
  };
  for (const Case &C : Cases) {
    if (C.PlatformLang) {
      SetPlatformLang(C.PlatformLang);
    } else {
      // The case before may have left the variable set, so it has to be taken away for the absent
      // case to be real.
      fw.Variables().Remove(u"PlatformLang", gEfiGlobalVariableGuid);
    }
    EFI_STRING S = HiiGetString(H, C.Id, C.Asked);
    EXPECT_EQ(Text(S), C.Expected) << (C.PlatformLang ? C.PlatformLang : "(none)") << " " << C.Id;
    // An empty string is a pool buffer too and must be freed; null is the one result without a
    // buffer.
    if (S) {
      FreePool(S);
    }
  }

  HiiRemovePackages(H);
  EXPECT_EQ(HiiGetHiiHandles(&kListGuid), nullptr);
}

TEST_F(HiiDatabaseTest, LibGetStringSurvivesEveryAllocationFailure) {
  EFI_HII_HANDLE H = nullptr;
  // Hides the fixture's Hii on purpose: the database has to be built on the Firmware that the
  // sweep hands to its callbacks.
  std::unique_ptr<sim::HiiDatabase> Hii;
  auto Array = sim::BuildPackageArray(TwoLanguages());
  auto Result = sim::SweepAllocationFailures(
      [&](sim::Firmware &Fw) {
        Hii = std::make_unique<sim::HiiDatabase>(Fw);
        H = HiiAddPackages(&kListGuid, nullptr, Array.data(), nullptr);
        Fw.Pool().KeepAll();
      },
      [&](sim::Firmware &) {
        // Null is a fair answer when an allocation fails, so a run asks for no particular text.
        if (EFI_STRING S = HiiGetString(H, 2, nullptr)) {
          FreePool(S);
        }
        // Destroyed here and not left to the next run's assignment, which would build the new
        // database before dropping the old one.
        Hii.reset();
      });
  // Without this check, a sweep that met no allocation at all would pass as 0 equals 0.
  EXPECT_GT(Result.Allocations, 0u);
  EXPECT_EQ(Result.Runs, Result.Allocations);
}

}  // namespace
