// MenuDisplayProtocol on the text console: the title on a bar, the message
// lines, the entries with the chosen one highlighted, and a line of help.
// Up and Down move (wrapping), Home and End jump, Enter chooses, a function
// key listed in the hot keys chooses its entry directly, Esc gives up
// (EFI_ABORTED: the caller asks again, which also redraws). Every call draws
// the whole screen, so the menu comes back intact after an application that
// used the screen returns.
#include "PlatformProtocols.h"
#include "PlatformTextLookup.h"
#include "PlatformTexts.h"
#include "PoolPtr.h"
#include "Protocol/MenuDisplayProtocol.h"
#include "TextConsole.h"
#include "Timestamps.h"
#include "Trace.h"

namespace {

// The title bar takes rows 1 to 3 and the help the row before the last (the
// last a 24-line terminal shows): the first and the last row stay empty, so
// that the menu sits in the middle of the screen.
constexpr UINTN FIRST_ROW = 2;
constexpr UINTN LEFT = 2;

struct MenuView {
  const CHAR16 *Title;
  MenuMessageLine **Messages;
  MenuEntry **Entries;
  UINT16 *HotKeys;  // NULL for a menu without hot keys
  UINTN Count;
  UINTN EntryRow;
  UINTN Width;
};

UINTN CountEntries(MenuEntry **Entries) {
  UINTN Count = 0;
  while (Count < MENU_ENTRY_LIST_CAPACITY && Entries[Count] != NULL) {
    Count++;
  }
  return Count;
}

const CHAR16 *EntryText(const MenuView &View, UINTN Index) {
  const CHAR16 *Text = View.Entries[Index]->Text;
  return Text != NULL ? Text : u"";
}

VOID DrawEntry(const MenuView &View, UINTN Index, BOOLEAN Highlighted) {
  CHAR16 Line[256];
  UINTN Limit = View.Width - 1 < 255 ? View.Width - 1 : 255;
  UINTN Pos = 0;
  Line[Pos++] = u' ';
  for (const CHAR16 *Text = EntryText(View, Index); *Text != 0 && Pos < Limit; Text++) {
    Line[Pos++] = *Text;
  }
  Line[Pos] = 0;
  ConsolePrintAt(LEFT, View.EntryRow + Index, Highlighted ? CONSOLE_HIGHLIGHT : CONSOLE_NORMAL, Line, View.Width);
}

VOID DrawMenu(MenuView *View, UINTN Selected) {
  UINTN Columns, Rows;
  ConsoleSize(&Columns, &Rows);
  ConsoleClear();
  ConsolePrintAt(0, FIRST_ROW - 1, CONSOLE_TITLE, u"", Columns);
  CHAR16 Title[128] = u"  ";
  UINTN Pos = 2;
  for (const CHAR16 *T = View->Title; T != NULL && *T != 0 && Pos + 1 < 128; T++) {
    Title[Pos++] = *T;
  }
  Title[Pos] = 0;
  ConsolePrintAt(0, FIRST_ROW, CONSOLE_TITLE, Title, Columns);
  ConsolePrintAt(0, FIRST_ROW + 1, CONSOLE_TITLE, u"", Columns);
  UINTN Row = FIRST_ROW + 3;
  for (UINTN Index = 0; View->Messages != NULL && Index < MENU_MESSAGE_LIST_CAPACITY && View->Messages[Index] != NULL;
       Index++) {
    ConsolePrintAt(LEFT, Row++, CONSOLE_NORMAL, View->Messages[Index]->Text, 0);
  }
  if (Row != FIRST_ROW + 3) {
    Row++;
  }
  View->EntryRow = Row;
  View->Width = Columns > 2 * LEFT + 40 ? Columns - 2 * LEFT : Columns - LEFT;
  for (UINTN Index = 0; Index < View->Count; Index++) {
    DrawEntry(*View, Index, Index == Selected);
  }
  // The help follows the platform language like the menu's own texts.
  PoolPtr<CHAR16> Help(PlatformText(View->HotKeys != NULL ? STR_HELP_HOT_KEY_MENU : STR_HELP_MENU));
  ConsolePrintAt(LEFT, Rows > 2 ? Rows - 2 : Row + View->Count + 1, CONSOLE_NORMAL, Help.get(), 0);
}

VOID TraceMenu(const CHAR8 *Kind, const MenuView &View, UINTN Selected) {
  TraceLine Line("menu");
  Line.Ascii("kind", Kind);
  Line.Text("title", View.Title);
  UINT32 Width, Height, Mode;
  if (ConsoleGraphicsMode(&Width, &Height, &Mode)) {
    Line.Number("width", Width);
    Line.Number("height", Height);
  }
  for (UINTN Index = 0; View.Messages != NULL && Index < MENU_MESSAGE_LIST_CAPACITY && View.Messages[Index] != NULL;
       Index++) {
    Line.Text("message", View.Messages[Index]->Text);
  }
  for (UINTN Index = 0; Index < View.Count; Index++) {
    Line.Text("entry", EntryText(View, Index));
    Line.Hex("code", View.Entries[Index]->Code);
    if (View.HotKeys != NULL) {
      Line.Hex("hotkey", View.HotKeys[Index]);
    }
  }
  Line.Number("selected", Selected);
  Line.Emit();
}

EFI_STATUS Finish(const MenuView &View, UINTN Chosen, UINT64 *Selection) {
  *Selection = View.Entries[Chosen]->Code;
  TraceLine Line("menu-choice");
  Line.Hex("code", *Selection);
  Line.Text("entry", EntryText(View, Chosen));
  Line.Emit();
  return EFI_SUCCESS;
}

// Menus drawn since the platform started.
constinit UINTN mMenusShown = 0;

EFI_STATUS RunMenu(const CHAR8 *Kind, MenuView View, UINT64 *Selection) {
  TimestampMenuCalled();
  if (View.Entries == NULL || Selection == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  View.Count = CountEntries(View.Entries);
  if (View.Count == 0) {
    return EFI_NOT_FOUND;
  }
  // Start on the entry chosen last time, when the caller kept its code.
  UINTN Selected = 0;
  for (UINTN Index = 0; Index < View.Count; Index++) {
    if (View.Entries[Index]->Code == *Selection) {
      Selected = Index;
    }
  }
  DrawMenu(&View, Selected);
  mMenusShown++;
  TraceMenu(Kind, View, Selected);
  TimestampMenuShown();
  for (;;) {
    EFI_INPUT_KEY Key = ConsoleReadKey();
    UINTN Next = Selected;
    if (Key.UnicodeChar == CHAR_CARRIAGE_RETURN || Key.UnicodeChar == CHAR_LINEFEED) {
      return Finish(View, Selected, Selection);
    }
    switch (Key.ScanCode) {
    case SCAN_UP:
      Next = Selected == 0 ? View.Count - 1 : Selected - 1;
      break;
    case SCAN_DOWN:
      Next = Selected + 1 == View.Count ? 0 : Selected + 1;
      break;
    case SCAN_HOME:
      Next = 0;
      break;
    case SCAN_END:
      Next = View.Count - 1;
      break;
    case SCAN_ESC: {
      TraceLine Line("menu-abort");
      Line.Emit();
      return EFI_ABORTED;
    }
    default:
      for (UINTN Index = 0; View.HotKeys != NULL && Key.ScanCode != SCAN_NULL && Index < View.Count; Index++) {
        if (View.HotKeys[Index] == Key.ScanCode) {
          return Finish(View, Index, Selection);
        }
      }
      break;
    }
    if (Next != Selected) {
      DrawEntry(View, Selected, FALSE);
      DrawEntry(View, Next, TRUE);
      Selected = Next;
    }
  }
}

EFI_STATUS EFIAPI ShowMenu(CHAR16 *Title, VOID *Reserved, MenuMessageLine **MessageLines, MenuEntry **Entries,
                           BOOLEAN Option1, BOOLEAN Option2, UINT16 Option3, UINT64 *Selection, BOOLEAN Option4,
                           BOOLEAN Option5) {
  return RunMenu("menu", MenuView{Title, MessageLines, Entries, NULL, 0, 0, 0}, Selection);
}

EFI_STATUS EFIAPI ShowHotKeyMenu(CHAR16 *Title, VOID *Reserved, MenuMessageLine **MessageLines, MenuEntry **Entries,
                                 UINT16 *HotKeys, BOOLEAN Option1, BOOLEAN Option2, UINT16 Option3,
                                 UINT64 *Selection, BOOLEAN Option4, BOOLEAN Option5) {
  if (HotKeys == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  return RunMenu("hotkey", MenuView{Title, MessageLines, Entries, HotKeys, 0, 0, 0}, Selection);
}

// The slots this platform does not serve.
EFI_STATUS EFIAPI Unsupported() { return EFI_UNSUPPORTED; }

constinit MenuDisplayProtocol gMenuDisplay = {};

}  // namespace

UINTN MenusShown() { return mMenusShown; }

EFI_STATUS InstallMenuDisplay() {
  for (VOID *&Slot : gMenuDisplay.Reserved0) {
    Slot = (VOID *)&Unsupported;
  }
  for (VOID *&Slot : gMenuDisplay.Reserved4) {
    Slot = (VOID *)&Unsupported;
  }
  gMenuDisplay.ShowMenu = ShowMenu;
  gMenuDisplay.ShowHotKeyMenu = ShowHotKeyMenu;
  return InstallOnNewHandle(&gMenuDisplayProtocolGuid, &gMenuDisplay);
}
