// Selection codes of the Startup Menu, and Penlow's start contract.
//
// A selection code is a UINT16 naming one Startup Menu action. A launcher
// starts Penlow with exactly two bytes of load options holding one code:
// Tarvik's boot hook passes SELECTION_CODE_SHOW_MENU when the management
// engine asks for the menu, the boot-order filter of the boot manager library
// passes SELECTION_CODE_BOOT_MENU when the pre-boot authentication
// application asks for the Boot Menu. Penlow carries out any other code
// before it first shows the menu.
#pragma once

#include "Uefi.h"

inline constexpr UINT16 SELECTION_CODE_SHOW_MENU = 0xF0;  // not an action: show the menu
inline constexpr UINT16 SELECTION_CODE_SYSTEM_INFORMATION = 0xF1;
inline constexpr UINT16 SELECTION_CODE_SYSTEM_DIAGNOSTICS = 0xF2;
inline constexpr UINT16 SELECTION_CODE_OPTION_ROM_MANAGEMENT = 0xF3;
inline constexpr UINT16 SELECTION_CODE_EXTENSION_F4 = 0xF4;
inline constexpr UINT16 SELECTION_CODE_EXTENSION_F5 = 0xF5;
inline constexpr UINT16 SELECTION_CODE_EXTENSION_F6 = 0xF6;
inline constexpr UINT16 SELECTION_CODE_EXTENSION_F7 = 0xF7;
inline constexpr UINT16 SELECTION_CODE_EXTENSION_F8 = 0xF8;
inline constexpr UINT16 SELECTION_CODE_BOOT_MENU = 0xF9;
inline constexpr UINT16 SELECTION_CODE_BIOS_SETUP = 0xF10;
inline constexpr UINT16 SELECTION_CODE_SYSTEM_RESTORE = 0xF11;
inline constexpr UINT16 SELECTION_CODE_NETWORK_BOOT = 0xF12;
inline constexpr UINT16 SELECTION_CODE_UPDATE_BIOS = 0xF13;
inline constexpr UINT16 SELECTION_CODE_LANGUAGE = 0xF14;
// Diagnostics variants with no menu entry; they arrive only as pre-selected
// codes and are passed through to the diagnostics application.
inline constexpr UINT16 SELECTION_CODE_DIAGNOSTICS_1 = 0xF201;
inline constexpr UINT16 SELECTION_CODE_DIAGNOSTICS_2 = 0xF202;
inline constexpr UINT16 SELECTION_CODE_DIAGNOSTICS_3 = 0xF203;
inline constexpr UINT16 SELECTION_CODE_CONTINUE_BOOT = 0xFFFF;

// Size of the load options a launcher stores in Penlow's loaded-image record.
inline constexpr UINT32 PENLOW_LOAD_OPTIONS_SIZE = sizeof(UINT16);
