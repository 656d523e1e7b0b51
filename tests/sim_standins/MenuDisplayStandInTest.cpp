// The menu renderer stand-in, driven the way Penlow drives the platform's:
// located by GUID, called with pool-built lists that are freed right after.
#include <cstring>
#include <string>
#include <vector>

#include "MenuDisplayStandIn.h"
#include "Protocol/SimpleTextIn.h"
#include "PathBytes.h"
#include "SimTest.h"
#include "TextConsole.h"
#include "UefiBootServicesTableLib.h"

namespace {

// One menu row in plain form: Code is the value a selection returns, and a HotKey of 0 means the
// row has none.
struct Item {
  std::u16string Text;
  UINT64 Code;
  UINT16 HotKey;
};

// A menu as the Startup Menu builds it: every entry and text in its own
// pool block, the lists zero-filled with a NULL slot behind the last entry.
class PoolMenu {
 public:
  // Fills entries and hot keys under the same index, which is how the two lists are matched. Items
  // may number at most MENU_ENTRY_LIST_SLOTS, and exactly that many leave no NULL slot at the end.
  explicit PoolMenu(const std::vector<Item> &Items) {
    List_ = static_cast<MenuEntry **>(Zeroed(sizeof(MenuEntryList)));
    HotKeys_ = static_cast<UINT16 *>(Zeroed(sizeof(HotKeyList)));
    for (size_t I = 0; I < Items.size(); I++) {
      List_[I] = static_cast<MenuEntry *>(Zeroed(sizeof(MenuEntry)));
      List_[I]->Text = Text(Items[I].Text);
      List_[I]->Code = Items[I].Code;
      HotKeys_[I] = Items[I].HotKey;
    }
  }
  ~PoolMenu() {
    // Stops at the first NULL or at the last slot, so a completely full list is freed without
    // reading beyond it. The text goes before its entry, because the entry holds the pointer to
    // it.
    for (size_t I = 0; I < MENU_ENTRY_LIST_SLOTS && List_[I] != nullptr; I++) {
      gBS->FreePool(List_[I]->Text);
      gBS->FreePool(List_[I]);
    }
    gBS->FreePool(List_);
    gBS->FreePool(HotKeys_);
  }
  MenuEntry **List() { return List_; }
  UINT16 *HotKeys() { return HotKeys_; }

  // AllocatePool doesn't clear memory. The zeroes matter: unused list slots must read as NULL and
  // unused hot keys as 0.
  static void *Zeroed(size_t Size) {
    void *P = nullptr;
    EXPECT_EQ(gBS->AllocatePool(EfiBootServicesData, Size, &P), EFI_SUCCESS);
    std::memset(P, 0, Size);
    return P;
  }
  static CHAR16 *Text(const std::u16string &S) {
    // Reserves one character more than the text and copies only the text, so the zeroed last one
    // ends the string. For "English" that is 16 bytes reserved and 14 copied.
    auto *T = static_cast<CHAR16 *>(Zeroed((S.size() + 1) * sizeof(CHAR16)));
    std::memcpy(T, S.data(), S.size() * sizeof(CHAR16));
    return T;
  }

 private:
  // Both lists belong to this object, and the destructor frees them with the entries. A copied
  // PoolMenu would share the pointers and free them a second time.
  MenuEntry **List_;
  UINT16 *HotKeys_;
};

// Supplies the protocol lookup. A MenuDisplayStandIn must already exist when Located is called, as
// that is what publishes the protocol.
class MenuDisplayStandInTest : public sim::SimTest {
 protected:
  MenuDisplayProtocol *Located() {
    void *P = nullptr;
    EXPECT_EQ(gBS->LocateProtocol(&gMenuDisplayProtocolGuid, nullptr, &P), EFI_SUCCESS);
    return static_cast<MenuDisplayProtocol *>(P);
  }
};

// Shared by several tests, which rely on its order as well as its codes: the highlight begins on
// the first row, and the last row has no hot key.
const std::vector<Item> kStartupMenu = {
    {u"System Information (F1)", 0xF1, SCAN_F1},
    {u"BIOS Setup (F10)", 0xF10, SCAN_F10},
    {u"Continue Boot", 0xFFFF, 0},
};

TEST_F(MenuDisplayStandInTest, AbortsRepeatUntilTheScriptedChoiceAndEveryCallIsACopy) {
  sim::MenuDisplayStandIn Menu(fw);
  Menu.Answers.Repeat(2, sim::MenuAnswer::Abort()).Then(sim::MenuDisplayStandIn::ChooseText(u"BIOS Setup (F10)"));

  MenuDisplayProtocol *Display = Located();
  // No row has this code, so it shows whether a call wrote to Selection.
  UINT64 Selection = ~0ull;
  EFI_STATUS Status;
  unsigned Shown = 0;
  {
    PoolMenu M(kStartupMenu);
    CHAR16 *Title = PoolMenu::Text(u"Startup Menu");
    // Shows the same lists again after each abort, as a caller that treats EFI_ABORTED as a
    // request to redraw would do.
    do {
      Status = Display->ShowHotKeyMenu(Title, nullptr, nullptr, M.List(), M.HotKeys(), TRUE, TRUE, 0, &Selection,
                                       FALSE, FALSE);
      Shown++;
    } while (Status == EFI_ABORTED);
    gBS->FreePool(Title);
  }  // the caller's lists are gone; the records must not depend on them

  EXPECT_EQ(Status, EFI_SUCCESS);
  EXPECT_EQ(Shown, 3u);
  EXPECT_EQ(Selection, 0xF10u);
  EXPECT_EQ(Menu.Answers.Pending(), 0u);
  ASSERT_EQ(Menu.Calls.size(), 3u);
  for (const auto &C : Menu.Calls) {
    EXPECT_EQ(C.Kind, sim::MenuKind::HotKeyMenu);
    EXPECT_EQ(C.Title, u"Startup Menu");
    EXPECT_EQ(C.Texts(), (std::vector<std::u16string>{u"System Information (F1)", u"BIOS Setup (F10)",
                                                       u"Continue Boot"}));
    EXPECT_EQ(C.CodeOf(u"Continue Boot"), 0xFFFFu);
    EXPECT_EQ(C.HotKeyOf(0xF10), SCAN_F10);
    // The record keeps the whole hot key list, not just the part in use. Index 3 is the first slot
    // behind the three rows and must be zero.
    ASSERT_EQ(C.HotKeys.size(), MENU_ENTRY_LIST_SLOTS);
    EXPECT_EQ(C.HotKeys[3], 0);
    EXPECT_TRUE(C.MessageLines.empty());
    EXPECT_EQ(C.Reserved, nullptr);
    // Compares the address that was passed, not the value stored there.
    EXPECT_EQ(C.Selection, &Selection);
    // The options are numbered in argument order: three stand before the selection pointer and two
    // after it.
    EXPECT_EQ((std::vector<unsigned>{C.Option1, C.Option2, C.Option3, C.Option4, C.Option5}),
              (std::vector<unsigned>{TRUE, TRUE, 0, FALSE, FALSE}));
  }
  // An abort leaves the selection as it was.
  EXPECT_EQ(Menu.Calls[0].Status, EFI_ABORTED);
  // The second call still finds the preset value, so the first abort wrote nothing.
  EXPECT_EQ(Menu.Calls[1].SelectionBefore, ~0ull);
  EXPECT_EQ(Menu.Calls[1].SelectionAfter, ~0ull);
  EXPECT_EQ(Menu.Calls[2].Status, EFI_SUCCESS);
  EXPECT_EQ(Menu.Calls[2].SelectionAfter, 0xF10u);
  EXPECT_LT(Menu.Calls[0].Seq, Menu.Calls[1].Seq);
}

TEST_F(MenuDisplayStandInTest, ShowMenuRecordsMessageLinesAndAFailureLeavesTheSelection) {
  sim::MenuDisplayStandIn Menu(fw);
  // Choose takes a code as it is. The 3 is no row's code in this menu, which has 0 and 2, and is
  // returned all the same.
  Menu.Answers.Then(sim::MenuAnswer::Fail(EFI_DEVICE_ERROR)).Then(sim::MenuAnswer::Choose(3));

  auto *Line = static_cast<MenuMessageLine *>(PoolMenu::Zeroed(sizeof(MenuMessageLine)));
  Line->Text = PoolMenu::Text(u"Keyboard layout will be changed");
  // The zeroed list leaves a NULL behind its only line, which ends it.
  auto *Lines = static_cast<MenuMessageLine **>(PoolMenu::Zeroed(sizeof(MenuMessageList)));
  Lines[0] = Line;
  PoolMenu M({{u"English", 0, 0}, {u"Deutsch", 2, 0}});
  UINT64 Selection = 0;
  MenuDisplayProtocol *Display = Located();
  // A missing title text is passed as NULL.
  EXPECT_EQ(Display->ShowMenu(nullptr, nullptr, Lines, M.List(), TRUE, TRUE, 0, &Selection, FALSE, FALSE),
            EFI_DEVICE_ERROR);
  EXPECT_EQ(Selection, 0u);
  EXPECT_EQ(Display->ShowMenu(nullptr, nullptr, Lines, M.List(), TRUE, TRUE, 0, &Selection, FALSE, FALSE),
            EFI_SUCCESS);
  EXPECT_EQ(Selection, 3u);
  // Freed before the records are examined, so the message text below has to come from a copy.
  gBS->FreePool(Line->Text);
  gBS->FreePool(Line);
  gBS->FreePool(Lines);

  ASSERT_EQ(Menu.Calls.size(), 2u);
  const auto &C = Menu.Calls[0];
  EXPECT_EQ(C.Kind, sim::MenuKind::Menu);
  // A NULL title is recorded as absent, not as an empty string.
  EXPECT_FALSE(C.Title.has_value());
  ASSERT_EQ(C.MessageLines.size(), 1u);
  EXPECT_EQ(C.MessageLines[0].Text, u"Keyboard layout will be changed");
  EXPECT_EQ(C.MessageLines[0].Reserved, (std::array<UINT8, 5>{}));
  // ShowMenu has no hot key argument, so nothing is recorded for it.
  EXPECT_TRUE(C.HotKeys.empty());
  EXPECT_EQ(C.CodeOf(u"Deutsch"), 2u);
}

TEST_F(MenuDisplayStandInTest, WithoutScriptTheRendererReadsTheKeyboard) {
  sim::TextInput Keyboard(fw, sim::MakePath({sim::VendorHardwareNode({1, 1, 1, {1, 1, 1, 1, 1, 1, 1, 1}})}));
  sim::MenuDisplayStandIn Menu(fw);
  MenuDisplayProtocol *Display = Located();
  PoolMenu M(kStartupMenu);
  struct Case {
    std::vector<sim::Key> Keys;
    EFI_STATUS Status;
    UINT64 Selection;
  };
  // Each row starts a new menu with the highlight on the first entry. In the third row it moves
  // down to the second entry, back up, and then stays at the top, so Enter returns 0xF1.
  const Case Cases[] = {
      {{sim::Char(CHAR_CARRIAGE_RETURN)}, EFI_SUCCESS, 0xF1},  // the first entry starts highlighted
      {{sim::Scan(SCAN_DOWN), sim::Scan(SCAN_DOWN), sim::Scan(SCAN_DOWN), sim::Char(CHAR_CARRIAGE_RETURN)},
       EFI_SUCCESS, 0xFFFF},  // the highlight stops at the last entry
      {{sim::Scan(SCAN_DOWN), sim::Scan(SCAN_UP), sim::Scan(SCAN_UP), sim::Char(CHAR_CARRIAGE_RETURN)}, EFI_SUCCESS,
       0xF1},
      {{sim::Char(u'x'), sim::Scan(SCAN_F10)}, EFI_SUCCESS, 0xF10},  // a hot key chooses at once
      {{sim::Scan(SCAN_F12), sim::Scan(SCAN_ESC)}, EFI_ABORTED, 0},  // no entry has F12
  };
  for (const auto &C : Cases) {
    Keyboard.PressWhenWaiting(C.Keys);
    // Reset for each row, so the aborted one can expect 0 as proof that nothing was written.
    UINT64 Selection = 0;
    EXPECT_EQ(Display->ShowHotKeyMenu(nullptr, nullptr, nullptr, M.List(), M.HotKeys(), TRUE, TRUE, 0, &Selection,
                                      FALSE, FALSE),
              C.Status);
    EXPECT_EQ(Selection, C.Selection);
    // All keys must have been read, including the ignored 'x' and F12. A key left over would spoil
    // the next row.
    EXPECT_EQ(Keyboard.Queued(), 0u);
  }
}

TEST_F(MenuDisplayStandInTest, WithoutScriptOrKeyboardTheMenuWaitsForeverAndTheBootHangs) {
  sim::MenuDisplayStandIn Menu(fw);
  MenuDisplayProtocol *Display = Located();
  // Built outside the boot: a hung boot leaves the frames inside it at once.
  PoolMenu M(kStartupMenu);
  UINT64 Selection = ~0ull;
  // RunBoot returns to the test even though the menu never does, and reports how the boot ended.
  // The line after the menu call runs only if the menu wrongly returns.
  auto Outcome = fw.RunBoot([&] {
    Display->ShowHotKeyMenu(nullptr, nullptr, nullptr, M.List(), M.HotKeys(), TRUE, TRUE, 0, &Selection, FALSE,
                            FALSE);
    ADD_FAILURE() << "the menu returned";
  });
  EXPECT_EQ(Outcome.End, sim::BootEnd::Hung);
  // The call is recorded before the wait begins, so it is present although the menu never
  // finished.
  EXPECT_EQ(Menu.Calls.size(), 1u);
}

TEST_F(MenuDisplayStandInTest, ListsThatBreakTheContractAreFaults) {
  sim::MenuDisplayStandIn Menu(fw);
  // A standing answer, so the call with the full list needs no keyboard and can't hang.
  Menu.Answers.Otherwise(sim::MenuAnswer::Choose(1));
  MenuDisplayProtocol *Display = Located();
  std::vector<Item> Full;
  // Fills every slot, which leaves no room for the NULL that should end the list.
  for (UINT64 I = 0; I < MENU_ENTRY_LIST_SLOTS; I++) {
    Full.push_back({u"Entry", I, 0});
  }
  PoolMenu Unterminated(Full);
  UINT64 Selection = 0;
  sim::FaultCollector Faults;
  Display->ShowHotKeyMenu(nullptr, nullptr, nullptr, Unterminated.List(), Unterminated.HotKeys(), TRUE, TRUE, 0,
                          &Selection, FALSE, FALSE);
  // The faults add up over the test: the unterminated list gives the first, and the missing text
  // below brings the count to 2.
  EXPECT_EQ(Faults.Faults().size(), 1u);
  // A scripted choice of a text the menu does not have is the test's mistake.
  Menu.Answers.Then(sim::MenuDisplayStandIn::ChooseText(u"Missing"));
  // This list is properly ended, so the second fault can come only from the scripted text.
  PoolMenu Small(kStartupMenu);
  Display->ShowHotKeyMenu(nullptr, nullptr, nullptr, Small.List(), Small.HotKeys(), TRUE, TRUE, 0, &Selection, FALSE,
                          FALSE);
  EXPECT_EQ(Faults.Faults().size(), 2u);
}

}  // namespace
