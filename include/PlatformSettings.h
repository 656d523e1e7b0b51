// Platform settings: dynamic PCD tokens of the platform's PCD database that
// the images read or set. What each setting stands for is the platform's; the
// names say what the images use them for. The reference platform and the
// simulator answer exactly these tokens.
#pragma once

#include "Uefi.h"

// ---- Tokens read through the PI EFI_PCD_PROTOCOL (token space + number) ------

// TRUE: the Startup Menu offers no BIOS Setup entry and is rebuilt after every
// selection that stays in the menu. Read anew each time, never cached.
#define PCD_STARTUP_MENU_TOKEN_SPACE_GUID { 0x26d5f293, 0x057a, 0x4994, { 0x91, 0x81, 0xc2, 0x17, 0xc8, 0x26, 0xd3, 0x59 } }
inline EFI_GUID gPcdStartupMenuTokenSpaceGuid = PCD_STARTUP_MENU_TOKEN_SPACE_GUID;
inline constexpr UINTN PCD_STARTUP_MENU_NO_SETUP_TOKEN = 0x40000004;

// TRUE while the pre-boot authentication application runs; restored to its
// previous value afterwards.
#define PCD_PRE_BOOT_AUTH_TOKEN_SPACE_GUID { 0x3d91b1e8, 0xae2d, 0x4eb9, { 0x89, 0xae, 0x26, 0x89, 0x56, 0x66, 0x45, 0xd1 } }
inline EFI_GUID gPcdPreBootAuthTokenSpaceGuid = PCD_PRE_BOOT_AUTH_TOKEN_SPACE_GUID;
inline constexpr UINTN PCD_PRE_BOOT_AUTH_ACTIVE_FEATURE_TOKEN = 0x20000022;

// TRUE: a changed memory type information table is followed by a cold reset,
// so that the next boot runs with the new sizes.
#define PCD_MEMORY_TYPE_TOKEN_SPACE_GUID { 0xb3351379, 0x4f3d, 0x406e, { 0x92, 0x4d, 0x8e, 0x5b, 0x68, 0x67, 0x33, 0x60 } }
inline EFI_GUID gPcdMemoryTypeTokenSpaceGuid = PCD_MEMORY_TYPE_TOKEN_SPACE_GUID;
inline constexpr UINTN PCD_RESET_ON_MEMORY_TYPE_CHANGE_TOKEN = 2;

// ---- Tokens of the EDK II PCD_PROTOCOL (default token space) -----------------

// TRUE: update the memory type information before a boot-category option.
inline constexpr UINTN PCD_MEMORY_TYPE_UPDATE_TOKEN = 18;
// TRUE: switch the boot state before booting a disk with an encrypted volume.
inline constexpr UINTN PCD_ENCRYPTED_DISK_STATE_SWITCH_TOKEN = 317;
// Set TRUE once the USB host controllers were connected for an encrypted disk.
inline constexpr UINTN PCD_ENCRYPTED_DISK_USB_CONNECTED_TOKEN = 319;
// One setting with two uses: TRUE means no cold reset for locked
// self-encrypting drives before a recovery boot, and a missing pre-boot
// authentication application is reported in a dialog.
inline constexpr UINTN PCD_SETTING_320_TOKEN = 320;
// Set TRUE when the management engine asks for the keyboard to be locked.
inline constexpr UINTN PCD_ME_KEYBOARD_LOCK_TOKEN = 333;
// Follows the last USB device examined on the USB-redirection port: TRUE when
// a redirection boot admitted it, FALSE for devices on other ports.
inline constexpr UINTN PCD_ME_USBR_PORT_ADMITTED_TOKEN = 334;
