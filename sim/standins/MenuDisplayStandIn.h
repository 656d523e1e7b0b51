// MenuDisplayProtocol stand-in: the platform's menu renderer. It records
// every ShowMenu and ShowHotKeyMenu call with copies of the title, message
// lines, entries (texts and codes), hot keys, the five options and the
// selection pointer, and answers from Answers.
//
// With nothing scripted it behaves like the platform's text renderer: it
// waits for keys on the console input (Up/Down move the highlight from the
// first entry, Enter chooses the highlighted entry, a function key chooses
// the entry it is the hot key of, Esc gives up with EFI_ABORTED). Without
// console input, or when no key will ever come, the boot ends as hung.
//
//   sim::MenuDisplayStandIn Menu(fw);
//   Menu.Answers.Then(sim::MenuAnswer::Abort())
//       .Then(sim::MenuDisplayStandIn::ChooseText(u"BIOS Setup (F10)"));
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Protocol/MenuDisplayProtocol.h"
#include "StandIn.h"

namespace sim {

struct MenuEntryCopy {
  std::optional<std::u16string> Text;
  UINT64 Code = 0;
};

struct MenuMessageCopy {
  std::array<UINT8, 5> Reserved{};
  std::optional<std::u16string> Text;
};

enum class MenuKind { Menu, HotKeyMenu };

struct MenuDisplayCall : RecordStamp {
  MenuKind Kind = MenuKind::Menu;
  std::optional<std::u16string> Title;  // nothing for a NULL title
  VOID *Reserved = nullptr;
  MenuMessageLine **MessageList = nullptr;  // as passed
  std::vector<MenuMessageCopy> MessageLines;
  MenuEntry **EntryList = nullptr;  // as passed
  std::vector<MenuEntryCopy> Entries;  // up to the first NULL slot
  UINT16 *HotKeyList = nullptr;        // as passed; NULL for ShowMenu
  std::vector<UINT16> HotKeys;         // all 16 slots of a hot-key menu
  BOOLEAN Option1 = FALSE;
  BOOLEAN Option2 = FALSE;
  UINT16 Option3 = 0;
  BOOLEAN Option4 = FALSE;
  BOOLEAN Option5 = FALSE;
  UINT64 *Selection = nullptr;
  UINT64 SelectionBefore = 0;  // *Selection when the call was made
  // What the call did.
  EFI_STATUS Status = EFI_SUCCESS;
  UINT64 SelectionAfter = 0;

  // The entry texts in slot order (an entry without text gives "").
  std::vector<std::u16string> Texts() const;
  // The code of the entry with this text, if there is one.
  std::optional<UINT64> CodeOf(std::u16string_view Text) const;
  // The hot key of the entry with this code (0 for none), if there is one.
  std::optional<UINT16> HotKeyOf(UINT64 Code) const;
};

// One display's outcome: the status returned, and the code written to the
// selection variable (left untouched when empty).
struct MenuAnswer {
  EFI_STATUS Status = EFI_SUCCESS;
  std::optional<UINT64> Selection;

  static MenuAnswer Choose(UINT64 Code) { return {EFI_SUCCESS, Code}; }
  // Nothing chosen; the caller repeats the call.
  static MenuAnswer Abort() { return {EFI_ABORTED, std::nullopt}; }
  static MenuAnswer Fail(EFI_STATUS Status) { return {Status, std::nullopt}; }
};

class MenuDisplayStandIn : public StandIn {
 public:
  using Answer = Script<MenuAnswer, MenuDisplayCall>;

  explicit MenuDisplayStandIn(Firmware &Fw, Placement Where = Placement::Published);

  // Answers for both functions, in call order.
  Answer Answers;
  std::vector<MenuDisplayCall> Calls;

  // Answers that pick from the call's entries; a missing entry is a fault.
  static Answer::Fn ChooseText(std::u16string Text);
  static Answer::Fn PressHotKey(UINT16 ScanCode);
  // The platform renderer's behaviour: reads keys from the console input.
  Answer::Fn FromKeyboard();

 private:
  static EFI_STATUS EFIAPI ShowMenu(CHAR16 *Title, VOID *Reserved, MenuMessageLine **MessageLines,
                                    MenuEntry **Entries, BOOLEAN Option1, BOOLEAN Option2, UINT16 Option3,
                                    UINT64 *Selection, BOOLEAN Option4, BOOLEAN Option5);
  static EFI_STATUS EFIAPI ShowHotKeyMenu(CHAR16 *Title, VOID *Reserved, MenuMessageLine **MessageLines,
                                          MenuEntry **Entries, UINT16 *HotKeys, BOOLEAN Option1, BOOLEAN Option2,
                                          UINT16 Option3, UINT64 *Selection, BOOLEAN Option4, BOOLEAN Option5);
  static EFI_STATUS Shown(MenuKind Kind, CHAR16 *Title, VOID *Reserved, MenuMessageLine **MessageLines,
                          MenuEntry **Entries, UINT16 *HotKeys, BOOLEAN Option1, BOOLEAN Option2, UINT16 Option3,
                          UINT64 *Selection, BOOLEAN Option4, BOOLEAN Option5);
  EFI_STATUS Show(MenuDisplayCall C);
  MenuAnswer ReadKeys(const MenuDisplayCall &C);

  MenuDisplayProtocol Table_{};
};

}  // namespace sim
