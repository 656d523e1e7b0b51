// StartupMenuExtension: the record through which a driver adds an entry to
// the Startup Menu without being linked to Penlow. The provider installs the
// record as the interface of one of five fixed protocol GUIDs; Penlow locates
// the five GUIDs at start-up, shows the record's text from the provider's HII
// package list under the GUID's selection code and hot key, and calls the
// record's callback when the entry is chosen. Tarvik provides the F4 (CIRA)
// and F6 (MEBx setup) records.
//
// Penlow and the providers are built separately, so every byte of the record
// is part of the contract.
#pragma once

#include "Uefi.h"
#include "SelectionCodes.h"

// Called by Penlow when the user chooses the entry; no arguments, no result.
typedef VOID(EFIAPI *STARTUP_MENU_EXTENSION_CALLBACK)(VOID);

// 32 bytes, allocated zero-filled from boot-services pool by the provider.
// The record, the GUID it points to and the package list stay valid until
// boot services end; Penlow never writes into a record and never frees it.
struct StartupMenuExtension {
  UINT16 StringId;  // EFI_STRING_ID of the entry text in the provider's package list
  UINT8 Reserved1[6];
  EFI_GUID *PackageListGuid;  // GUID under which the provider registered its package list
  STARTUP_MENU_EXTENSION_CALLBACK ExtensionCallback;  // never NULL
  // Read by Penlow after the callback returns: nonzero leaves the Startup
  // Menu, zero shows it again. Providers install the record with 1; one that
  // wants the menu to stay clears it inside its callback.
  UINT8 ExitMenu;
  UINT8 Reserved2[7];
};
static_assert(sizeof(StartupMenuExtension) == 32);
static_assert(offsetof(StartupMenuExtension, StringId) == 0);
static_assert(offsetof(StartupMenuExtension, PackageListGuid) == 8);
static_assert(offsetof(StartupMenuExtension, ExtensionCallback) == 16);
static_assert(offsetof(StartupMenuExtension, ExitMenu) == 24);

#define STARTUP_MENU_EXTENSION_F4_GUID { 0x86873c31, 0xf144, 0x411d, { 0xa0, 0x88, 0xf9, 0x24, 0xa5, 0xe7, 0x9e, 0xc8 } }
#define STARTUP_MENU_EXTENSION_F5_GUID { 0x5a6c75cc, 0x8c60, 0x4dea, { 0x98, 0xdd, 0x15, 0x47, 0x26, 0x70, 0x72, 0xc0 } }
#define STARTUP_MENU_EXTENSION_F6_GUID { 0x0a1697a9, 0xd934, 0x48a9, { 0x9c, 0x4d, 0xb5, 0xb4, 0xd6, 0xbf, 0x7e, 0x46 } }
#define STARTUP_MENU_EXTENSION_F7_GUID { 0x6ee4c1e2, 0xb408, 0x453d, { 0x9a, 0xff, 0x00, 0x2e, 0xa1, 0x2d, 0x94, 0x85 } }
#define STARTUP_MENU_EXTENSION_F8_GUID { 0x4c1309bb, 0x6666, 0x4d23, { 0x86, 0x8c, 0x20, 0x50, 0xe5, 0x9d, 0xec, 0xef } }

inline EFI_GUID gStartupMenuExtensionF4Guid = STARTUP_MENU_EXTENSION_F4_GUID;
inline EFI_GUID gStartupMenuExtensionF5Guid = STARTUP_MENU_EXTENSION_F5_GUID;
inline EFI_GUID gStartupMenuExtensionF6Guid = STARTUP_MENU_EXTENSION_F6_GUID;
inline EFI_GUID gStartupMenuExtensionF7Guid = STARTUP_MENU_EXTENSION_F7_GUID;
inline EFI_GUID gStartupMenuExtensionF8Guid = STARTUP_MENU_EXTENSION_F8_GUID;

// Each extension GUID owns one fixed selection code and hot key (the EFI scan
// code of the function key, F4 = 0x0E ... F8 = 0x12). Penlow looks the GUIDs up in this order,
// and the entries stand together in this order in the menu.
struct StartupMenuExtensionSlot {
  EFI_GUID *Guid;
  UINT16 SelectionCode;
  UINT16 HotKey;
};

inline constexpr UINTN STARTUP_MENU_EXTENSION_COUNT = 5;

inline constexpr StartupMenuExtensionSlot STARTUP_MENU_EXTENSION_SLOTS[STARTUP_MENU_EXTENSION_COUNT] = {
  { &gStartupMenuExtensionF4Guid, SELECTION_CODE_EXTENSION_F4, 0x0E },
  { &gStartupMenuExtensionF5Guid, SELECTION_CODE_EXTENSION_F5, 0x0F },
  { &gStartupMenuExtensionF6Guid, SELECTION_CODE_EXTENSION_F6, 0x10 },
  { &gStartupMenuExtensionF7Guid, SELECTION_CODE_EXTENSION_F7, 0x11 },
  { &gStartupMenuExtensionF8Guid, SELECTION_CODE_EXTENSION_F8, 0x12 },
};
