// The language menu: what it shows, and when it asks for a new language.
#include "LanguageMenu.h"

#include <cstring>

#include "HiiLib.h"
#include "MemoryAllocationLib.h"
#include "PenlowFixture.h"
#include "ProviderString.h"
#include "StartupMenu.h"
#include "StartupMenuStrings.h"

namespace penlowtest {
namespace {

// Sets up what the language menu depends on: Penlow's own package list, the string provider, the
// language protocol and a menu that aborts unless a test scripts another answer.
class LanguageMenuTest : public PenlowTest {
 protected:
  LanguageMenuTest() {
    Penlow = HiiAddPackages(&gPenlowFileGuid, nullptr, gStartupMenuStrings, nullptr);
    gStartupMenu.HiiHandle = Penlow;  // as Penlow's start-up keeps it
    // The cache outlives a single test, so it is emptied before this test's provider is added.
    ResetStringProviderCache();
    AddStringProvider();
    AddLanguageSelect();
    Menu.Answers.Otherwise(sim::MenuAnswer::Abort());
  }
  ~LanguageMenuTest() override {
    // The global handle is cleared before its list goes, so nothing is left naming a removed list.
    gStartupMenu.HiiHandle = nullptr;
    HiiRemovePackages(Penlow);
  }

  size_t SetCalls() const {
    size_t N = 0;
    // Calls also holds the calls that only read the language; those add nothing here.
    for (const auto &Call : Language->Calls) {
      N += Call.Set;
    }
    return N;
  }

  EFI_HII_HANDLE Penlow = nullptr;
};

TEST_F(LanguageMenuTest, ShowsTheLanguagesWithTheKeyboardNotice) {
  Menu.Answers.Then(sim::MenuAnswer::Choose(5));
  EXPECT_EQ(ShowLanguageMenu(), TRUE);
  ASSERT_EQ(Menu.Calls.size(), 1u);
  const auto &Call = Menu.Calls[0];
  EXPECT_EQ(Call.Kind, sim::MenuKind::Menu);
  EXPECT_EQ(Call.Title, u"Language");
  EXPECT_EQ(Call.Reserved, nullptr);
  ASSERT_EQ(Call.MessageLines.size(), 2u);
  EXPECT_EQ(Call.MessageLines[0].Text, u"Keyboard layout will be changed to the selected language's layout");
  EXPECT_EQ(Call.MessageLines[1].Text, u"");
  for (const auto &Line : Call.MessageLines) {
    EXPECT_EQ(Line.Reserved, (std::array<UINT8, 5>{}));
  }
  std::vector<UINT64> Expected;
  // The codes are the language indexes 0 to 14, in display order, so entry 2 carries code 2.
  for (UINT64 Code = 0; Code < 15; Code++) {
    Expected.push_back(Code);
  }
  EXPECT_EQ(Codes(Call), Expected);
  EXPECT_EQ(Call.Texts()[2], u"Deutsch");
  EXPECT_EQ(Call.Texts()[14], u"\u0420\u0443\u0441\u0441\u043A\u0438\u0439");
  EXPECT_EQ(Call.SelectionBefore, 0u);
  EXPECT_EQ(Call.Option1, TRUE);
  EXPECT_EQ(Call.Option2, TRUE);
  EXPECT_EQ(Call.Option3, 0);
  EXPECT_EQ(Call.Option4, FALSE);
  EXPECT_EQ(Call.Option5, FALSE);
  // The choice went to the language protocol with TRUE.
  ASSERT_EQ(SetCalls(), 1u);
  EXPECT_EQ(Language->Calls.back().IndexIn, 5);
  EXPECT_EQ(Language->Calls.back().Option, TRUE);
  EXPECT_EQ(Language->Current, 5);
}

// The default abort makes the result FALSE, but the notice has been displayed by then. The second
// text check keeps a fallback to English from passing.
TEST_F(LanguageMenuTest, NoticeIsRussianInRussian) {
  SetPlatformLang("ru-RU");
  EXPECT_EQ(ShowLanguageMenu(), FALSE);
  ASSERT_EQ(Menu.Calls.size(), 1u);
  EXPECT_EQ(Menu.Calls[0].MessageLines[0].Text, PenlowText("ru-RU", STR_KEYBOARD_LAYOUT_NOTICE));
  EXPECT_NE(Menu.Calls[0].MessageLines[0].Text, u"Keyboard layout will be changed to the selected language's layout");
}

// One menu answer with the result expected from ShowLanguageMenu and the number of set calls it
// may cause.
struct OutcomeCase {
  const char *Name;
  sim::MenuAnswer Answer;
  std::optional<EFI_STATUS> SetAnswer;  // scripted SetLanguage result
  BOOLEAN Changed;
  size_t SetCalls;
};
// GoogleTest finds this overload by its name and shows the case name in failure messages instead
// of raw bytes.
void PrintTo(const OutcomeCase &C, std::ostream *Os) { *Os << C.Name; }

class LanguageOutcomeTest : public LanguageMenuTest, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(LanguageOutcomeTest, ChangesOnlyOnANewChoice) {
  const auto &C = GetParam();
  // The cases rely on 2 being current: choosing 2 changes nothing, while 0 and 14 are new choices.
  Language->Current = 2;
  Menu.Answers.Then(C.Answer);
  if (C.SetAnswer) {
    Language->SetLanguage.Then(*C.SetAnswer);
  }
  EXPECT_EQ(ShowLanguageMenu(), C.Changed);
  // One display, whatever it answered: an aborted language menu is not
  // shown again.
  EXPECT_EQ(Menu.Calls.size(), 1u);
  EXPECT_EQ(SetCalls(), C.SetCalls);
}

// TRUE needs both a different language and plain EFI_SUCCESS from the set call. SetWarned covers a
// status that EFI_ERROR does not count as an error and that still means no change. In LowByte,
// 0x102 is cut to 0x02, which equals the current language 2, so no set call follows.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, LanguageOutcomeTest,
    ::testing::Values(OutcomeCase{"NewLanguage", sim::MenuAnswer::Choose(0), std::nullopt, TRUE, 1},
                      OutcomeCase{"CurrentLanguage", sim::MenuAnswer::Choose(2), std::nullopt, FALSE, 0},
                      OutcomeCase{"Aborted", sim::MenuAnswer::Abort(), std::nullopt, FALSE, 0},
                      OutcomeCase{"DisplayFailed", sim::MenuAnswer::Fail(EFI_DEVICE_ERROR), std::nullopt, FALSE, 0},
                      OutcomeCase{"SetRefused", sim::MenuAnswer::Choose(14), EFI_ACCESS_DENIED, FALSE, 1},
                      OutcomeCase{"SetWarned", sim::MenuAnswer::Choose(14), EFI_WARN_UNKNOWN_GLYPH, FALSE, 1},
                      // Only the low byte of the selection is the language.
                      OutcomeCase{"LowByte", sim::MenuAnswer::Choose(0x102), std::nullopt, FALSE, 0}),
    [](const ::testing::TestParamInfo<OutcomeCase> &Info) { return std::string(Info.param.Name); });

TEST_F(LanguageMenuTest, WithoutTheLanguageProtocolNothingIsShown) {
  Language->Withdraw();
  EXPECT_EQ(ShowLanguageMenu(), FALSE);
  EXPECT_TRUE(Menu.Calls.empty());
}

TEST_F(LanguageMenuTest, WithoutTheProviderTheMenuHasNoEntriesAndNoTitle) {
  // The provider must be withdrawn before the cache is reset, or a pointer found earlier could
  // still supply texts. The two message lines remain because they come from Penlow's own package
  // list.
  Strings->Withdraw();
  ResetStringProviderCache();
  EXPECT_EQ(ShowLanguageMenu(), FALSE);
  ASSERT_EQ(Menu.Calls.size(), 1u);
  EXPECT_FALSE(Menu.Calls[0].Title.has_value());
  EXPECT_TRUE(Menu.Calls[0].Entries.empty());
  EXPECT_EQ(Menu.Calls[0].MessageLines.size(), 2u);
}

TEST_F(LanguageMenuTest, MessageLineRefusals) {
  MenuMessageLine *List[MENU_MESSAGE_LIST_SLOTS] = {};
  UINTN Count = 0;
  EXPECT_EQ(AddMessageLine(nullptr, &Count, STR_KEYBOARD_LAYOUT_NOTICE), EFI_INVALID_PARAMETER);
  EXPECT_EQ(AddMessageLine(List, nullptr, STR_KEYBOARD_LAYOUT_NOTICE), EFI_INVALID_PARAMETER);
  EXPECT_EQ(AddMessageLine(List, &Count, 99), EFI_NOT_FOUND);
  EXPECT_EQ(List[0], nullptr);
  // The refusals above used up no slot: two lines still fit, and the third is turned away with its
  // slot left null.
  ASSERT_EQ(AddMessageLine(List, &Count, STR_KEYBOARD_LAYOUT_NOTICE), EFI_SUCCESS);
  ASSERT_EQ(AddMessageLine(List, &Count, STR_LANGUAGE_MENU_SECOND_LINE), EFI_SUCCESS);
  EXPECT_EQ(AddMessageLine(List, &Count, STR_LANGUAGE_MENU_SECOND_LINE), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(List[2], nullptr);
  // The text pointer sits at byte 5 of the packed record.
  CHAR16 *Text = nullptr;
  // Offset 5 is not aligned for a pointer, so the bytes are copied out instead of being read
  // through a cast.
  std::memcpy(&Text, reinterpret_cast<UINT8 *>(List[0]) + 5, sizeof(Text));
  EXPECT_EQ(std::u16string(Text), u"Keyboard layout will be changed to the selected language's layout");
  // Each line is two allocations, the record and its text. The text goes first, since its pointer
  // is stored in the record.
  for (MenuMessageLine *Line : List) {
    if (Line != nullptr) {
      CHAR16 *T = Line->Text;
      FreePool(T);
      FreePool(Line);
    }
  }
}

}  // namespace
}  // namespace penlowtest
