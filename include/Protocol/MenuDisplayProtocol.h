// MenuDisplayProtocol: the platform's menu renderer. Penlow draws nothing
// itself; it hands its menus to this protocol, which draws them, reads the
// keys and writes the Code of the chosen entry into the caller's selection
// variable. The Startup Menu uses ShowHotKeyMenu, the language menu ShowMenu.
//
// The interface is a table of function pointers whose functions take no
// interface pointer. The records below are the argument layout and cross the
// protocol boundary, so they are byte-exact.
#pragma once

#include "Uefi.h"

#define MENU_DISPLAY_PROTOCOL_GUID { 0xb8c7206a, 0x9adc, 0x4d4b, { 0x9b, 0x53, 0xcc, 0xaf, 0x64, 0x1a, 0x56, 0x5d } }
inline EFI_GUID gMenuDisplayProtocolGuid = MENU_DISPLAY_PROTOCOL_GUID;

// One menu entry, allocated zero-filled from boot-services pool.
struct MenuEntry {
  CHAR16 *Text;  // NUL-terminated, from pool
  UINT64 Code;   // the selection code, zero-extended
};
static_assert(sizeof(MenuEntry) == 16);
static_assert(offsetof(MenuEntry, Text) == 0);
static_assert(offsetof(MenuEntry, Code) == 8);

// Entry and hot-key lists have 16 slots; at most 15 are used, so the slot
// behind the last entry is always NULL and ends the list.
inline constexpr UINTN MENU_ENTRY_LIST_SLOTS = 16;
inline constexpr UINTN MENU_ENTRY_LIST_CAPACITY = MENU_ENTRY_LIST_SLOTS - 1;

typedef MenuEntry *MenuEntryList[MENU_ENTRY_LIST_SLOTS];
static_assert(sizeof(MenuEntryList) == 128);

// Parallel to MenuEntryList: the EFI scan code of the function key that
// selects entry i directly (F1 = 0x0B ... F12 = 0x16), 0 for none.
typedef UINT16 HotKeyList[MENU_ENTRY_LIST_SLOTS];
static_assert(sizeof(HotKeyList) == 32);

#pragma pack(push, 1)

// A message line shown above the entries: five zero bytes, then the text
// pointer at the unaligned offset 5.
struct MenuMessageLine {
  UINT8 Reserved[5];
  CHAR16 *Text;  // NUL-terminated
};
static_assert(sizeof(MenuMessageLine) == 13);
static_assert(offsetof(MenuMessageLine, Text) == 5);

#pragma pack(pop)

// At most two lines, NULL-terminated.
inline constexpr UINTN MENU_MESSAGE_LIST_SLOTS = 3;
inline constexpr UINTN MENU_MESSAGE_LIST_CAPACITY = MENU_MESSAGE_LIST_SLOTS - 1;

typedef MenuMessageLine *MenuMessageList[MENU_MESSAGE_LIST_SLOTS];
static_assert(sizeof(MenuMessageList) == 24);

// Both display calls return EFI_ABORTED when nothing was chosen; the caller
// then repeats the call at once with the same arguments. Any other result
// ends the wait, and *Selection holds the Code of the chosen entry.
//
// Reserved is always NULL. Option1..Option5 are the renderer's: Penlow always
// passes TRUE, TRUE, 0, FALSE, FALSE.
typedef EFI_STATUS(EFIAPI *MENU_DISPLAY_SHOW_MENU)(CHAR16 *Title, VOID *Reserved, MenuMessageLine **MessageLines,
                                                   MenuEntry **Entries, BOOLEAN Option1, BOOLEAN Option2,
                                                   UINT16 Option3, UINT64 *Selection, BOOLEAN Option4,
                                                   BOOLEAN Option5);

typedef EFI_STATUS(EFIAPI *MENU_DISPLAY_SHOW_HOT_KEY_MENU)(CHAR16 *Title, VOID *Reserved,
                                                           MenuMessageLine **MessageLines, MenuEntry **Entries,
                                                           UINT16 *HotKeys, BOOLEAN Option1, BOOLEAN Option2,
                                                           UINT16 Option3, UINT64 *Selection, BOOLEAN Option4,
                                                           BOOLEAN Option5);

// The slots this system uses; the renderer's table may hold more.
struct MenuDisplayProtocol {
  VOID *Reserved0[3];
  MENU_DISPLAY_SHOW_MENU ShowMenu;  // slot 3
  VOID *Reserved4[5];
  MENU_DISPLAY_SHOW_HOT_KEY_MENU ShowHotKeyMenu;  // slot 9
};
static_assert(offsetof(MenuDisplayProtocol, ShowMenu) == 3 * sizeof(VOID *));
static_assert(offsetof(MenuDisplayProtocol, ShowHotKeyMenu) == 9 * sizeof(VOID *));
