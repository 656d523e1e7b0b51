// BdsHookTable: the platform boot manager's table of platform data and hooks,
// published as a protocol interface. The boot manager calls the hooks at
// fixed points of the boot. Tarvik fills its members once, during its library
// initialisation before its entry point proper, and never changes them; the
// boot manager library reads the protected-description list that other
// components put at 0x168. The boot manager owns the table and may keep more
// members behind the ones described here.
//
// The device paths at 0x00, 0x0F, 0x31 and 0x70 are stored by value, packed
// back to back; every other member is 8-byte aligned. None of the hooks takes
// a This pointer.
#pragma once

#include "Uefi.h"

#define BDS_HOOK_TABLE_GUID { 0x1b1872a5, 0x8765, 0x4afa, { 0xad, 0xcb, 0x8c, 0x9e, 0x64, 0x8a, 0x2a, 0x12 } }
inline EFI_GUID gBdsHookTableGuid = BDS_HOOK_TABLE_GUID;

// The GUID Tarvik stores at 0xE0; its meaning is the boot manager's.
#define BDS_HOOK_TABLE_ME_GUID { 0xc358b1f8, 0x8a88, 0x40b6, { 0x89, 0xbb, 0x28, 0xec, 0xd6, 0xed, 0xdb, 0x24 } }
inline EFI_GUID gBdsHookTableMeGuid = BDS_HOOK_TABLE_ME_GUID;

// An entry of the two connect lists, which end with {NULL, 0}.
struct BdsConnectEntry {
  EFI_DEVICE_PATH_PROTOCOL *Path;
  UINT64 Type;  // console lists: BDS_CONNECT_CONSOLE_*; controller list: the boot manager's
};
static_assert(sizeof(BdsConnectEntry) == 16);
static_assert(offsetof(BdsConnectEntry, Type) == 8);

inline constexpr UINT64 BDS_CONNECT_CONSOLE_OUTPUT = 1;
inline constexpr UINT64 BDS_CONNECT_STANDARD_ERROR = 2;
inline constexpr UINT64 BDS_CONNECT_CONSOLE_INPUT = 4;

// Descriptions of boot options that the option refresh must leave alone;
// compared exactly, case-sensitive.
struct BdsProtectedDescriptionList {
  CHAR16 **Descriptions;
  UINTN Count;
};
static_assert(sizeof(BdsProtectedDescriptionList) == 16);

typedef BOOLEAN(EFIAPI *BDS_HOOK_ME_BOOT_REQUEST_ABSENT)(VOID);
typedef EFI_STATUS(EFIAPI *BDS_HOOK_PREPARE_ME_CONSOLES)(VOID);
typedef VOID(EFIAPI *BDS_HOOK_NOTHING)(VOID);
// Does not return when a boot or the Startup Menu takes over.
typedef EFI_STATUS(EFIAPI *BDS_HOOK_RUN_ME_BOOT_REQUESTS)(VOID);
// Returns the key-notification event it created.
typedef EFI_EVENT(EFIAPI *BDS_HOOK_REGISTER_ME_HOTKEYS)(VOID);
typedef VOID(EFIAPI *BDS_HOOK_SELECT_SOL_TEXT_MODE)(VOID);
typedef EFI_STATUS(EFIAPI *BDS_HOOK_INSTALL_STORED_OPTION_ROMS)(BOOLEAN Enable);
typedef EFI_STATUS(EFIAPI *BDS_HOOK_DISPATCH_ADD_IN_OPTION_ROMS)(BOOLEAN StorageAllowed, BOOLEAN OthersAllowed);
typedef BOOLEAN(EFIAPI *BDS_HOOK_QUERY_MENU_REQUEST)(VOID);
// Shows the management engine's state warnings; always EFI_NOT_FOUND.
typedef EFI_STATUS(EFIAPI *BDS_HOOK_REPORT_ME_FIRMWARE_STATE)(VOID);

// Sizes of the device paths stored by value (nodes and end node).
inline constexpr UINTN BDS_USB_KEYBOARD_PATH_SIZE = 15;    // UsbClass(0xFFFF,0xFFFF,0x3,0x1,0x1)
inline constexpr UINTN BDS_PS2_KEYBOARD_PATH_SIZE = 34;    // PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0303,0x0)
inline constexpr UINTN BDS_PANEL_DISPLAY_PATH_SIZE = 30;   // PciRoot(0x0)/Pci(0x2,0x0)/AcpiAdr(0x80013400)
inline constexpr UINTN BDS_SERIAL_CONSOLE_PATH_SIZE = 73;  // .../Acpi(PNP0501,0x0)/Uart(115200,8,N,1)/VenPcAnsi()

struct BdsHookTable {
  UINT8 UsbKeyboardPath[BDS_USB_KEYBOARD_PATH_SIZE];      // 0x00
  UINT8 Ps2KeyboardPath[BDS_PS2_KEYBOARD_PATH_SIZE];      // 0x0F
  UINT8 PanelDisplayPath[BDS_PANEL_DISPLAY_PATH_SIZE];    // 0x31
  UINT8 Reserved4F;                                       // 0x4F, not written by Tarvik
  BdsConnectEntry *ConsoleConnectList;                    // 0x50
  BdsConnectEntry *ControllerConnectList;                 // 0x58
  EFI_DEVICE_PATH_PROTOCOL *SataControllerPath;           // 0x60
  EFI_DEVICE_PATH_PROTOCOL *LanControllerPath;            // 0x68
  UINT8 SerialConsolePath[BDS_SERIAL_CONSOLE_PATH_SIZE];  // 0x70
  UINT8 ReservedB9[7];                                    // 0xB9, not written by Tarvik
  BDS_HOOK_ME_BOOT_REQUEST_ABSENT MeBootRequestAbsent;    // 0xC0
  BDS_HOOK_PREPARE_ME_CONSOLES PrepareMeConsoles;         // 0xC8
  BDS_HOOK_NOTHING NothingHook;                           // 0xD0, does nothing
  BDS_HOOK_RUN_ME_BOOT_REQUESTS RunMeBootRequests;        // 0xD8
  EFI_GUID MeGuid;                                        // 0xE0, BDS_HOOK_TABLE_ME_GUID
  BDS_HOOK_REGISTER_ME_HOTKEYS RegisterMeHotkeys;         // 0xF0
  BDS_HOOK_SELECT_SOL_TEXT_MODE SelectSolTextMode;        // 0xF8
  // The three bytes are the boot manager's settings; Tarvik stores the
  // BDS_HOOK_TABLE_BYTE_* values.
  UINT8 Byte100;                                               // 0x100
  UINT8 Reserved101[7];
  BDS_HOOK_INSTALL_STORED_OPTION_ROMS InstallStoredOptionRoms;  // 0x108
  UINT8 Byte110;                                                // 0x110
  UINT8 Reserved111[7];
  BDS_HOOK_DISPATCH_ADD_IN_OPTION_ROMS DispatchAddInOptionRoms;  // 0x118
  UINT8 Byte120;                                                 // 0x120
  UINT8 Reserved121[7];
  BDS_HOOK_QUERY_MENU_REQUEST QueryMenuRequest;              // 0x128
  BDS_HOOK_REPORT_ME_FIRMWARE_STATE ReportMeFirmwareState;   // 0x130
  UINT8 Reserved138[0x30];                                   // 0x138, other components' members
  BdsProtectedDescriptionList *ProtectedDescriptionList;     // 0x168, read by the boot manager library
};
static_assert(offsetof(BdsHookTable, UsbKeyboardPath) == 0x00);
static_assert(offsetof(BdsHookTable, Ps2KeyboardPath) == 0x0F);
static_assert(offsetof(BdsHookTable, PanelDisplayPath) == 0x31);
static_assert(offsetof(BdsHookTable, Reserved4F) == 0x4F);
static_assert(offsetof(BdsHookTable, ConsoleConnectList) == 0x50);
static_assert(offsetof(BdsHookTable, ControllerConnectList) == 0x58);
static_assert(offsetof(BdsHookTable, SataControllerPath) == 0x60);
static_assert(offsetof(BdsHookTable, LanControllerPath) == 0x68);
static_assert(offsetof(BdsHookTable, SerialConsolePath) == 0x70);
static_assert(offsetof(BdsHookTable, ReservedB9) == 0xB9);
static_assert(offsetof(BdsHookTable, MeBootRequestAbsent) == 0xC0);
static_assert(offsetof(BdsHookTable, PrepareMeConsoles) == 0xC8);
static_assert(offsetof(BdsHookTable, NothingHook) == 0xD0);
static_assert(offsetof(BdsHookTable, RunMeBootRequests) == 0xD8);
static_assert(offsetof(BdsHookTable, MeGuid) == 0xE0);
static_assert(offsetof(BdsHookTable, RegisterMeHotkeys) == 0xF0);
static_assert(offsetof(BdsHookTable, SelectSolTextMode) == 0xF8);
static_assert(offsetof(BdsHookTable, Byte100) == 0x100);
static_assert(offsetof(BdsHookTable, InstallStoredOptionRoms) == 0x108);
static_assert(offsetof(BdsHookTable, Byte110) == 0x110);
static_assert(offsetof(BdsHookTable, DispatchAddInOptionRoms) == 0x118);
static_assert(offsetof(BdsHookTable, Byte120) == 0x120);
static_assert(offsetof(BdsHookTable, QueryMenuRequest) == 0x128);
static_assert(offsetof(BdsHookTable, ReportMeFirmwareState) == 0x130);
static_assert(offsetof(BdsHookTable, ProtectedDescriptionList) == 0x168);
static_assert(sizeof(BdsHookTable) == 0x170);

inline constexpr UINT8 BDS_HOOK_TABLE_BYTE_100 = 1;
inline constexpr UINT8 BDS_HOOK_TABLE_BYTE_110 = 3;
inline constexpr UINT8 BDS_HOOK_TABLE_BYTE_120 = 1;
