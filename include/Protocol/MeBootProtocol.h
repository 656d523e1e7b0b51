// MeBootProtocol: Tarvik's services for the platform's boot manager and for
// Tarvik's own boot-manager hooks: the management engine's boot requests,
// the CIRA/MEBx prompt and hotkeys, the remote boot, the ASF watchdog and the
// Serial-over-LAN console. Installed on Tarvik's image handle.
//
// The interface is a static table of fifteen functions that take no
// interface pointer: callers locate the protocol and call through the table.
#pragma once

#include "Protocol/SimpleTextInEx.h"
#include "Uefi.h"

#define ME_BOOT_PROTOCOL_GUID { 0x919383de, 0xebac, 0x4924, { 0x01, 0x94, 0x52, 0x59, 0xe0, 0x0d, 0x65, 0x7a } }
inline EFI_GUID gMeBootProtocolGuid = ME_BOOT_PROTOCOL_GUID;

// Fetches the engine's state (once per boot); always EFI_SUCCESS. Tarvik's
// hooks pass their image handle and system table; Initialize ignores both.
typedef EFI_STATUS(EFIAPI *ME_BOOT_INITIALIZE)(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
// TRUE for the ME_BOOT_DATA_* types (whatever their outcome), FALSE for any
// other type, in which case Data is not touched.
typedef BOOLEAN(EFIAPI *ME_BOOT_GET_DATA)(UINTN Type, VOID *Data);
// TRUE for the ME_BOOT_CONTROL_* types (whatever their outcome), else FALSE.
typedef BOOLEAN(EFIAPI *ME_BOOT_CONTROL)(UINTN Type);
// The state queries; FALSE while the engine's state is not available.
typedef BOOLEAN(EFIAPI *ME_BOOT_QUERY)(VOID);
// Carries out the engine's boot request; does not return when a boot
// succeeds.
typedef EFI_STATUS(EFIAPI *ME_BOOT_REMOTE_BOOT)(VOID);
// An enumerator with one element: start with *Index 0 and call until the
// result is not EFI_SUCCESS. *String is static; the caller must not free it.
typedef EFI_STATUS(EFIAPI *ME_BOOT_GET_PROMPT_STRING)(UINTN *Index, CHAR16 **String);
// EFI_SUCCESS when the key was taken, EFI_NOT_FOUND otherwise.
typedef EFI_STATUS(EFIAPI *ME_BOOT_HANDLE_HOTKEY)(EFI_KEY_DATA *KeyData);
// On success *Keys is a pool array of *Count records owned by the caller.
typedef EFI_STATUS(EFIAPI *ME_BOOT_GET_HOTKEY_LIST)(UINTN *Count, EFI_KEY_DATA **Keys);

struct MeBootProtocol {
  ME_BOOT_INITIALIZE Initialize;                // 0
  ME_BOOT_GET_DATA GetData;                     // 1
  ME_BOOT_CONTROL Control;                      // 2
  ME_BOOT_QUERY BootOptionsPresent;             // 3
  ME_BOOT_QUERY UsbrBootRequested;              // 4
  ME_BOOT_QUERY MenuRequested;                  // 5
  ME_BOOT_QUERY PauseRequested;                 // 6
  ME_BOOT_QUERY HotkeysSuppressed;              // 7
  ME_BOOT_QUERY StateQuery9;                    // 8
  ME_BOOT_QUERY KeyboardLockRequested;          // 9
  ME_BOOT_QUERY SolEnabled;                     // 10
  ME_BOOT_REMOTE_BOOT RemoteBoot;               // 11
  ME_BOOT_GET_PROMPT_STRING GetPromptString;    // 12
  ME_BOOT_HANDLE_HOTKEY HandleHotkey;           // 13
  ME_BOOT_GET_HOTKEY_LIST GetHotkeyList;        // 14
};
static_assert(sizeof(MeBootProtocol) == 15 * sizeof(VOID *));
static_assert(offsetof(MeBootProtocol, GetData) == 1 * sizeof(VOID *));
static_assert(offsetof(MeBootProtocol, Control) == 2 * sizeof(VOID *));
static_assert(offsetof(MeBootProtocol, BootOptionsPresent) == 3 * sizeof(VOID *));
static_assert(offsetof(MeBootProtocol, UsbrBootRequested) == 4 * sizeof(VOID *));
static_assert(offsetof(MeBootProtocol, MenuRequested) == 5 * sizeof(VOID *));
static_assert(offsetof(MeBootProtocol, PauseRequested) == 6 * sizeof(VOID *));
static_assert(offsetof(MeBootProtocol, HotkeysSuppressed) == 7 * sizeof(VOID *));
static_assert(offsetof(MeBootProtocol, StateQuery9) == 8 * sizeof(VOID *));
static_assert(offsetof(MeBootProtocol, KeyboardLockRequested) == 9 * sizeof(VOID *));
static_assert(offsetof(MeBootProtocol, SolEnabled) == 10 * sizeof(VOID *));
static_assert(offsetof(MeBootProtocol, RemoteBoot) == 11 * sizeof(VOID *));
static_assert(offsetof(MeBootProtocol, GetPromptString) == 12 * sizeof(VOID *));
static_assert(offsetof(MeBootProtocol, HandleHotkey) == 13 * sizeof(VOID *));
static_assert(offsetof(MeBootProtocol, GetHotkeyList) == 14 * sizeof(VOID *));

// GetData types.
// Data is an EFI_DEVICE_PATH_PROTOCOL **: receives the SOL terminal's device
// path (static; the caller must not free or change it).
inline constexpr UINTN ME_BOOT_DATA_SOL_TERMINAL_PATH = 1;
// Data is a UINT16 *: receives the ASF boot options mask.
inline constexpr UINTN ME_BOOT_DATA_ASF_BOOT_OPTIONS_MASK = 2;
// Data is a UINTN * holding an EFI_HANDLE on entry; on return 1 when that
// handle is the SOL serial controller, else 0.
inline constexpr UINTN ME_BOOT_DATA_IS_SOL_CONTROLLER = 3;

// Control types.
inline constexpr UINTN ME_BOOT_CONTROL_START_BIOS_WATCHDOG = 1;
inline constexpr UINTN ME_BOOT_CONTROL_STOP_WATCHDOG = 2;
inline constexpr UINTN ME_BOOT_CONTROL_ANNOUNCE_SOL = 3;  // installs SolActiveProtocol
inline constexpr UINTN ME_BOOT_CONTROL_START_OS_WATCHDOG = 4;
