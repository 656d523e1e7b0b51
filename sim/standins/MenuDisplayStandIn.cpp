/*
 * Stands in for a menu renderer: both menu functions go through Shown, which copies the caller's
 * lists into a MenuDisplayCall, and then through Show, which files that record, asks Answers for
 * an outcome and writes the selection. An answer is a function of the recorded call, so
 * ChooseText, PressHotKey and ReadKeys pick from the copied entries and not from the caller's
 * memory. Entries and HotKeys are matched by slot index, so their order must be kept.
 */
#include "MenuDisplayStandIn.h"

#include <cstring>

#include "CallCopies.h"
#include "Console.h"
#include "Protocol/SimpleTextIn.h"

namespace sim {

std::vector<std::u16string> MenuDisplayCall::Texts() const {
  std::vector<std::u16string> T;
  for (const auto &E : Entries) {
    T.push_back(E.Text.value_or(u""));
  }
  return T;
}

// The first match wins. An entry without text matches nothing, not even u"", although Texts shows
// it as an empty string.
std::optional<UINT64> MenuDisplayCall::CodeOf(std::u16string_view Text) const {
  for (const auto &E : Entries) {
    if (E.Text && *E.Text == Text) {
      return E.Code;
    }
  }
  return std::nullopt;
}

std::optional<UINT16> MenuDisplayCall::HotKeyOf(UINT64 Code) const {
  for (size_t I = 0; I < Entries.size(); I++) {
    if (Entries[I].Code == Code) {
      // An ordinary menu has no hot keys recorded, so its entries give 0, while an unknown code
      // gives nothing.
      return I < HotKeys.size() ? HotKeys[I] : UINT16(0);
    }
  }
  return std::nullopt;
}

MenuDisplayStandIn::MenuDisplayStandIn(Firmware &Fw, Placement Where)
    : StandIn(Fw, gMenuDisplayProtocolGuid, &Table_), Answers(FromKeyboard()) {
  Table_.ShowMenu = ShowMenu;
  Table_.ShowHotKeyMenu = ShowHotKeyMenu;
  Begin(Where);
}

MenuDisplayStandIn::Answer::Fn MenuDisplayStandIn::ChooseText(std::u16string Text) {
  // Text is captured by value because the lookup runs later, when a menu is shown.
  return [Text](const MenuDisplayCall &C) {
    auto Code = C.CodeOf(Text);
    if (!Code) {
      throw std::logic_error("the menu has no entry \"" + Utf8(Text) + "\" to choose");
    }
    return MenuAnswer::Choose(*Code);
  };
}

MenuDisplayStandIn::Answer::Fn MenuDisplayStandIn::PressHotKey(UINT16 ScanCode) {
  return [ScanCode](const MenuDisplayCall &C) {
    // HotKeys covers all slots and is usually longer than Entries; the double bound ignores keys
    // in slots behind the last entry.
    for (size_t I = 0; I < C.Entries.size() && I < C.HotKeys.size(); I++) {
      if (C.HotKeys[I] == ScanCode) {
        return MenuAnswer::Choose(C.Entries[I].Code);
      }
    }
    throw std::logic_error("no menu entry has the hot key 0x" + std::to_string(ScanCode));
  };
}

MenuDisplayStandIn::Answer::Fn MenuDisplayStandIn::FromKeyboard() {
  return [this](const MenuDisplayCall &C) { return ReadKeys(C); };
}

MenuAnswer MenuDisplayStandIn::ReadKeys(const MenuDisplayCall &C) {
  // Read anew for each menu, so a console installed after this object was built is used.
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL *In = Fw().SystemTable()->ConIn;
  if (In == nullptr) {
    Fw().Hang("the menu waits for a key and there is no console input");
  }
  size_t Highlight = 0;
  for (;;) {
    EFI_EVENT Wait = In->WaitForKey;
    UINTN Index = 0;
    if (EFI_ERROR(Fw().Events().Wait(1, &Wait, &Index))) {
      Fw().Hang("the menu cannot wait for a key");
    }
    EFI_INPUT_KEY Key{};
    EFI_STATUS Read = EFI_NOT_READY;
    Guarded([&] { Read = In->ReadKeyStroke(In, &Key); });
    // A wake-up without a readable key goes back to waiting and keeps the highlight.
    if (EFI_ERROR(Read)) {
      continue;
    }
    if (Key.ScanCode == SCAN_ESC) {
      return MenuAnswer::Abort();
    }
    // With three entries, Down moves the highlight from 0 to 1 to 2; a further Down fails the test
    // 3 < 3 and, like Up on the first entry, drops to the hot-key search below. Adding 1 to
    // Highlight, rather than subtracting 1 from the size, keeps an empty menu from wrapping
    // around. Enter does nothing there.
    if (Key.ScanCode == SCAN_UP && Highlight > 0) {
      Highlight--;
    } else if (Key.ScanCode == SCAN_DOWN && Highlight + 1 < C.Entries.size()) {
      Highlight++;
    } else if (Key.UnicodeChar == CHAR_CARRIAGE_RETURN && Highlight < C.Entries.size()) {
      return MenuAnswer::Choose(C.Entries[Highlight].Code);
    } else if (Key.ScanCode != SCAN_NULL) {
      // Printable keys have the scan code SCAN_NULL and do not get here, so a slot holding 0 is
      // not chosen by them.
      for (size_t I = 0; I < C.Entries.size() && I < C.HotKeys.size(); I++) {
        if (C.HotKeys[I] == Key.ScanCode) {
          return MenuAnswer::Choose(C.Entries[I].Code);
        }
      }
    }
  }
}

namespace {

void CopyEntries(MenuEntry **List, MenuDisplayCall &C) {
  C.EntryList = List;
  if (List == nullptr) {
    ReportFault("a menu was shown without an entry list");
    return;
  }
  size_t I = 0;
  for (; I < MENU_ENTRY_LIST_SLOTS && List[I] != nullptr; I++) {
    // Reported but still copied, since leaving the entry out would shift later entries against
    // their hot keys.
    if (List[I]->Text == nullptr) {
      ReportFault("menu entry " + std::to_string(I) + " has no text");
    }
    C.Entries.push_back({TextAt(List[I]->Text), List[I]->Code});
  }
  // Reaching the limit means that no slot was NULL: of 16 slots, 15 entries and a NULL pass, while
  // 16 entries are reported.
  if (I == MENU_ENTRY_LIST_SLOTS) {
    ReportFault("the menu entry list has no NULL slot behind its last entry");
  }
}

void CopyMessages(MenuMessageLine **List, MenuDisplayCall &C) {
  C.MessageList = List;
  // Unlike the entry list, the message list is optional, so NULL is no fault.
  if (List == nullptr) {
    return;
  }
  size_t I = 0;
  for (; I < MENU_MESSAGE_LIST_SLOTS && List[I] != nullptr; I++) {
    MenuMessageCopy M;
    std::memcpy(M.Reserved.data(), List[I]->Reserved, M.Reserved.size());
    M.Text = TextAt(List[I]->Text);
    C.MessageLines.push_back(M);
  }
  if (I == MENU_MESSAGE_LIST_SLOTS) {
    ReportFault("the menu message list has no NULL slot behind its last line");
  }
}

}  // namespace

EFI_STATUS MenuDisplayStandIn::Show(MenuDisplayCall C) {
  if (C.Selection == nullptr) {
    ReportFault("a menu was shown without a selection variable");
  } else {
    C.SelectionBefore = *C.Selection;
  }
  // C is moved from here on; the rest must work on the filed record.
  auto [A, Index] = Ask(Answers, Calls, std::move(C));
  auto &R = Calls[Index];
  R.Status = A.Status;
  // SelectionAfter is read back even if the answer wrote nothing, so after an abort it equals
  // SelectionBefore.
  if (R.Selection != nullptr) {
    if (A.Selection) {
      *R.Selection = *A.Selection;
    }
    R.SelectionAfter = *R.Selection;
  }
  return A.Status;
}

EFI_STATUS MenuDisplayStandIn::Shown(MenuKind Kind, CHAR16 *Title, VOID *Reserved, MenuMessageLine **MessageLines,
                                     MenuEntry **Entries, UINT16 *HotKeys, BOOLEAN Option1, BOOLEAN Option2,
                                     UINT16 Option3, UINT64 *Selection, BOOLEAN Option4, BOOLEAN Option5) {
  return Firmware::Service([&] {
    MenuDisplayCall C;
    C.Kind = Kind;
    C.Title = TextAt(Title);
    C.Reserved = Reserved;
    CopyMessages(MessageLines, C);
    CopyEntries(Entries, C);
    if (Kind == MenuKind::HotKeyMenu) {
      C.HotKeyList = HotKeys;
      if (HotKeys == nullptr) {
        ReportFault("a hot-key menu was shown without a hot-key list");
      } else {
        // Copies every slot whatever the number of entries, so the caller's array must have the
        // full length.
        C.HotKeys.assign(HotKeys, HotKeys + MENU_ENTRY_LIST_SLOTS);
      }
    }
    C.Option1 = Option1;
    C.Option2 = Option2;
    C.Option3 = Option3;
    C.Selection = Selection;
    C.Option4 = Option4;
    C.Option5 = Option5;
    return Located<MenuDisplayStandIn>(gMenuDisplayProtocolGuid).Show(std::move(C));
  });
}

EFI_STATUS EFIAPI MenuDisplayStandIn::ShowMenu(CHAR16 *Title, VOID *Reserved, MenuMessageLine **MessageLines,
                                               MenuEntry **Entries, BOOLEAN Option1, BOOLEAN Option2,
                                               UINT16 Option3, UINT64 *Selection, BOOLEAN Option4,
                                               BOOLEAN Option5) {
  // The missing hot-key list is no fault here, because Shown looks at it only for HotKeyMenu.
  return Shown(MenuKind::Menu, Title, Reserved, MessageLines, Entries, nullptr, Option1, Option2, Option3, Selection,
               Option4, Option5);
}

EFI_STATUS EFIAPI MenuDisplayStandIn::ShowHotKeyMenu(CHAR16 *Title, VOID *Reserved, MenuMessageLine **MessageLines,
                                                     MenuEntry **Entries, UINT16 *HotKeys, BOOLEAN Option1,
                                                     BOOLEAN Option2, UINT16 Option3, UINT64 *Selection,
                                                     BOOLEAN Option4, BOOLEAN Option5) {
  return Shown(MenuKind::HotKeyMenu, Title, Reserved, MessageLines, Entries, HotKeys, Option1, Option2, Option3,
               Selection, Option4, Option5);
}

}  // namespace sim
