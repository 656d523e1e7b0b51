// Variables that belong to other firmware components and that the images read
// or write under those components' vendor GUIDs. Only the bytes named here are
// relied on; the rest of each variable is its owner's. The names are
// alignas(CHAR16), as in VendorVariables.h: no padding after each in the
// images.
#pragma once

#include "Uefi.h"

// ---- Management engine BIOS extension setup ----------------------------------

// Written by the MEBx component; Tarvik only reads it, with a buffer of
// exactly this size.
#define ME_BIOS_EXTENSION_SETUP_GUID { 0xaf013532, 0xc828, 0x4fbd, { 0x20, 0xae, 0xfe, 0xe6, 0xaf, 0xbe, 0xdd, 0x4e } }
inline EFI_GUID gMeBiosExtensionSetupGuid = ME_BIOS_EXTENSION_SETUP_GUID;
alignas(CHAR16) inline constexpr CHAR16 ME_BIOS_EXTENSION_SETUP_VARIABLE_NAME[] = u"MeBiosExtensionSetup";

struct MeBiosExtensionSetup {
  UINT8 Reserved0[10];
  UINT8 SolFlags;  // bit 0 (ME_BIOS_EXTENSION_SOL_ENABLE) masks the engine's SOL request
  UINT8 Reserved11[2];
  UINT8 CiraPrompt;  // equal to ME_BIOS_EXTENSION_CIRA_PROMPT_ON: the boot prompt may offer F4/CIRA
  UINT8 Reserved14[12];
};
static_assert(sizeof(MeBiosExtensionSetup) == 26);
static_assert(offsetof(MeBiosExtensionSetup, SolFlags) == 10);
static_assert(offsetof(MeBiosExtensionSetup, CiraPrompt) == 13);

inline constexpr UINT8 ME_BIOS_EXTENSION_SOL_ENABLE = 0x01;
inline constexpr UINT8 ME_BIOS_EXTENSION_CIRA_PROMPT_ON = 1;

// ---- Secure Boot override around a USB-redirection boot ----------------------

// The platform's Secure Boot switch, one byte: 1 enabled, 0 disabled. Tarvik
// rewrites it with the attributes it read.
#define SECURE_BOOT_ENABLE_VARIABLE_GUID { 0xf0a30bc7, 0xaf08, 0x4556, { 0x99, 0xc4, 0x00, 0x10, 0x09, 0xc9, 0x3a, 0x44 } }
inline EFI_GUID gSecureBootEnableVariableGuid = SECURE_BOOT_ENABLE_VARIABLE_GUID;
alignas(CHAR16) inline constexpr CHAR16 SECURE_BOOT_ENABLE_VARIABLE_NAME[] = u"SecureBootEnable";

// One byte 1 while Tarvik has switched Secure Boot off for a USB-redirection
// boot and must switch it on again; deleted when it has.
#define RESTORE_BOOT_SETTINGS_VARIABLE_GUID { 0x118b3c6f, 0x98d6, 0x4d05, { 0x96, 0xb2, 0x90, 0xe4, 0xcb, 0xb7, 0x40, 0x34 } }
inline EFI_GUID gRestoreBootSettingsVariableGuid = RESTORE_BOOT_SETTINGS_VARIABLE_GUID;
alignas(CHAR16) inline constexpr CHAR16 RESTORE_BOOT_SETTINGS_VARIABLE_NAME[] = u"RestoreBootSettings";
inline constexpr UINT32 RESTORE_BOOT_SETTINGS_ATTRIBUTES = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;

// ---- Keyboard lock ----------------------------------------------------------

// Vendor GUID under which Tarvik keeps ConInBackup and ConInModify while the
// management engine asks for the keyboard to be locked.
#define KEYBOARD_LOCK_VARIABLE_GUID { 0xd9aaf1e5, 0xcd14, 0x4312, { 0x9c, 0xa4, 0x85, 0xc3, 0x0a, 0xde, 0x43, 0xe8 } }
inline EFI_GUID gKeyboardLockVariableGuid = KEYBOARD_LOCK_VARIABLE_GUID;

// ---- Pre-boot authentication product -----------------------------------------

#define PRE_BOOT_AUTH_VARIABLE_GUID { 0xad3dd830, 0x54c9, 0x4335, { 0xbe, 0x28, 0xcd, 0xca, 0x33, 0x61, 0x87, 0x13 } }
inline EFI_GUID gPreBootAuthVariableGuid = PRE_BOOT_AUTH_VARIABLE_GUID;

// Written by the boot manager library before every disk boot, one byte 1,
// volatile: tells the product that the boot-order filter is supported.
alignas(CHAR16) inline constexpr CHAR16 FILTER_BOOT_ORDER_SUPPORT_VARIABLE_NAME[] = u"FilterBootOrderSupport";
inline constexpr UINT32 FILTER_BOOT_ORDER_SUPPORT_ATTRIBUTES = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

// Written by the product when it is set up; only its presence with data counts.
alignas(CHAR16) inline constexpr CHAR16 FILTER_BOOT_ORDER_VARIABLE_NAME[] = u"FilterBootOrder";

// ---- Boot manager platform data ----------------------------------------------

// The cache of full partition paths matched by short-form hard-drive paths:
// a multi-instance device path, newest first, at most HDDP_MAX_INSTANCES.
#define HDDP_VARIABLE_GUID { 0xfab7e9e1, 0x39dd, 0x4f2b, { 0x84, 0x08, 0xe2, 0x0e, 0x90, 0x6c, 0xb6, 0xde } }
inline EFI_GUID gHddpVariableGuid = HDDP_VARIABLE_GUID;
alignas(CHAR16) inline constexpr CHAR16 HDDP_VARIABLE_NAME[] = u"HDDP";
inline constexpr UINTN HDDP_MAX_INSTANCES = 12;

// Factory configuration written at manufacturing; byte 19 is the factory flag
// that gates the encrypted-disk boot-state switch.
#define FACTORY_CONFIG_FLAGS_VARIABLE_GUID { 0x20ab3eb1, 0x3c8f, 0x4a4c, { 0xb8, 0x7e, 0x37, 0x24, 0x26, 0x06, 0x6d, 0x97 } }
inline EFI_GUID gFactoryConfigFlagsVariableGuid = FACTORY_CONFIG_FLAGS_VARIABLE_GUID;
alignas(CHAR16) inline constexpr CHAR16 FACTORY_CONFIG_FLAGS_VARIABLE_NAME[] = u"FactoryConfigFlags";
inline constexpr UINTN FACTORY_CONFIG_FLAGS_FACTORY_FLAG_OFFSET = 19;

// Memory type information: the GUID names the variable, the HOB that carries
// the previous boot's values and the configuration table of the current
// boot's. All three hold an array of these records ended by Type 15
// (EfiMaxMemoryType).
#define MEMORY_TYPE_INFORMATION_GUID { 0x4c19049f, 0x4137, 0x4dd3, { 0x9c, 0x10, 0x8b, 0x97, 0xa8, 0x3f, 0xfd, 0xfa } }
inline EFI_GUID gMemoryTypeInformationGuid = MEMORY_TYPE_INFORMATION_GUID;
alignas(CHAR16) inline constexpr CHAR16 MEMORY_TYPE_INFORMATION_VARIABLE_NAME[] = u"MemoryTypeInformation";
inline constexpr UINT32 MEMORY_TYPE_INFORMATION_ATTRIBUTES = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;

struct EFI_MEMORY_TYPE_INFORMATION {
  UINT32 Type;
  UINT32 NumberOfPages;
};
static_assert(sizeof(EFI_MEMORY_TYPE_INFORMATION) == 8);
