// The vendor variables under OQ_VARIABLE_GUID. The platform's setup component
// writes the boot switches and the vendor orders; both images read them, the
// boot manager library keeps the orders in step when options disappear, and
// the recovery variables carry a found recovery target from one image to the
// other within a boot.
//
// Stored variables outlive this code, so their layouts are fixed to the byte.
// Readers take the variable into a buffer of the size they got back and check
// each offset against that size: the stored size is not guaranteed.
#pragma once

#include "Uefi.h"

#define OQ_VARIABLE_GUID { 0xfb3b9ece, 0x4aba, 0x4933, { 0xb4, 0x9d, 0xb4, 0xd6, 0x7d, 0x89, 0x23, 0x51 } }

inline EFI_GUID gOqVariableGuid = OQ_VARIABLE_GUID;

// Every OQ_* variable this system writes is non-volatile and visible at
// runtime.
//
// The names are declared alignas(CHAR16): the compilers place an array of 16
// bytes or more on a 16-byte boundary otherwise, and each name would leave up
// to 14 bytes of padding in the images' read-only data.
inline constexpr UINT32 OQ_VARIABLE_ATTRIBUTES =
  EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

// ---- Vendor boot orders ------------------------------------------------------

alignas(CHAR16) inline constexpr CHAR16 OQ_UEFI_BOOT_ORDER_VARIABLE_NAME[] = u"OQ_UefiBootOrder";
alignas(CHAR16) inline constexpr CHAR16 OQ_LEGACY_BOOT_ORDER_VARIABLE_NAME[] = u"OQ_LegacyBootOrder";

inline constexpr UINTN VENDOR_BOOT_ORDER_ENTRIES = 25;

#pragma pack(push, 1)

// The record of OQ_UefiBootOrder (UEFI options) and OQ_LegacyBootOrder (BBS
// options). Packed: OptionNumbers starts at an odd offset, so use the members
// directly and never take the address of an OptionNumbers element.
struct VendorBootOrder {
  UINT16 Count;  // entries in use, at most 25
  // 1-based indexes into OptionNumbers, 0 for an empty byte. Written by the
  // setup component; this system only keeps it consistent on removal.
  UINT8 Sequence[VENDOR_BOOT_ORDER_ENTRIES];
  UINT16 OptionNumbers[VENDOR_BOOT_ORDER_ENTRIES];  // Boot#### numbers; readers walk them in index order
  UINT8 ClassEnabled;                               // nonzero: options of this list may boot at all
  UINT8 Reserved;                                   // kept as read when the record is rewritten
  UINT8 OptionEnabled[VENDOR_BOOT_ORDER_ENTRIES];   // parallel to OptionNumbers; 0 disables the option
};
static_assert(sizeof(VendorBootOrder) == 104);
static_assert(offsetof(VendorBootOrder, Count) == 0);
static_assert(offsetof(VendorBootOrder, Sequence) == 2);
static_assert(offsetof(VendorBootOrder, OptionNumbers) == 27);
static_assert(offsetof(VendorBootOrder, ClassEnabled) == 77);
static_assert(offsetof(VendorBootOrder, Reserved) == 78);
static_assert(offsetof(VendorBootOrder, OptionEnabled) == 79);

// ---- Global boot switches ----------------------------------------------------

alignas(CHAR16) inline constexpr CHAR16 OQ_BOOT_OPTIONS_VARIABLE_NAME[] = u"OQ_BootOptions";

// The record of OQ_BootOptions.
struct VendorBootOptions {
  UINT8 NetworkBoot;         // exactly 1: network options are enumerated and offered
  UINT8 Reserved[3];
  UINT8 RemovableMediaBoot;  // nonzero: removable media may boot
  UINT8 UsbBoot;             // nonzero: USB options may boot, USB mass storage is admitted
};
static_assert(sizeof(VendorBootOptions) == 6);
static_assert(offsetof(VendorBootOptions, NetworkBoot) == 0);
static_assert(offsetof(VendorBootOptions, RemovableMediaBoot) == 4);
static_assert(offsetof(VendorBootOptions, UsbBoot) == 5);

inline constexpr UINT8 VENDOR_NETWORK_BOOT_ENABLED = 1;

// ---- Serial-over-LAN terminal choice -----------------------------------------

alignas(CHAR16) inline constexpr CHAR16 ME_OPTIONS_VARIABLE_NAME[] = u"MeOptions";

// "MeOptions", read by Tarvik into a buffer of exactly this size; a larger
// variable does not fit and counts as unreadable.
struct MeOptions {
  UINT8 Reserved0;
  UINT8 SolTerminalVt100Plus;  // nonzero: the SOL terminal is VT100+, else PC-ANSI
  UINT8 Reserved2[40];
};
static_assert(sizeof(MeOptions) == 42);
static_assert(offsetof(MeOptions, SolTerminalVt100Plus) == 1);

#pragma pack(pop)

// ---- Access-check switches ---------------------------------------------------
//
// OQ_SecurityOptions belongs to the setup component; its size and its other
// bytes are not ours. A byte counts as set only when it lies inside the data
// read and is nonzero.

alignas(CHAR16) inline constexpr CHAR16 OQ_SECURITY_OPTIONS_VARIABLE_NAME[] = u"OQ_SecurityOptions";

inline constexpr UINTN SECURITY_OPTIONS_BOOT_MENU_CHECK_OFFSET = 12;       // Boot Menu needs CheckBootAccess
inline constexpr UINTN SECURITY_OPTIONS_SYSTEM_RESTORE_CHECK_OFFSET = 13;  // System Restore needs CheckBootAccess
inline constexpr UINTN SECURITY_OPTIONS_NETWORK_BOOT_CHECK_OFFSET = 14;    // network boot needs CheckBootAccess

// ---- Device switches ---------------------------------------------------------
//
// OQ_DeviceOptions belongs to the setup component too; only one byte is ours.

alignas(CHAR16) inline constexpr CHAR16 OQ_DEVICE_OPTIONS_VARIABLE_NAME[] = u"OQ_DeviceOptions";

// Nonzero: add-in Ethernet controllers get no legacy option ROM.
inline constexpr UINTN DEVICE_OPTIONS_NO_ETHERNET_ROM_OFFSET = 3;

// ---- OS recovery -------------------------------------------------------------

// Boot-time only (BOOTSERVICE_ACCESS): each holds the EFI_HANDLE value of a
// recovery target found in this boot, 8 bytes. Missing, larger than 8 bytes
// or zero means no target.
alignas(CHAR16) inline constexpr CHAR16 GPT_OS_RECOVERY_HANDLE_VARIABLE_NAME[] = u"Gpt_OS_Recovery_Handle";
alignas(CHAR16) inline constexpr CHAR16 MBR_OS_RECOVERY_HANDLE_VARIABLE_NAME[] = u"Mbr_OS_Recovery_Handle";
inline constexpr UINT32 OS_RECOVERY_HANDLE_ATTRIBUTES = EFI_VARIABLE_BOOTSERVICE_ACCESS;
inline constexpr UINTN OS_RECOVERY_HANDLE_SIZE = sizeof(UINT64);

// One byte 0, non-volatile: its presence records that the cold reset before
// a recovery boot has been done.
alignas(CHAR16) inline constexpr CHAR16 F11_COLD_RESET_VARIABLE_NAME[] = u"F11ColdReset";
inline constexpr UINT32 F11_COLD_RESET_ATTRIBUTES = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;

// One byte 0, written just before the legacy recovery boot; the platform's
// legacy boot path reads it.
alignas(CHAR16) inline constexpr CHAR16 F11_REQUEST_VARIABLE_NAME[] = u"F11RequestVar";
inline constexpr UINT32 F11_REQUEST_ATTRIBUTES = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

// ---- Load option backups -----------------------------------------------------

// Saved copies of replaced or merged Boot#### options: the complete load
// option data under a name with the number in eight upper-case hexadecimal
// digits (Boot0000000A), written with OQ_VARIABLE_ATTRIBUTES.
alignas(CHAR16) inline constexpr CHAR16 LOAD_OPTION_BACKUP_NAME_FORMAT[] = u"Boot%08x";
