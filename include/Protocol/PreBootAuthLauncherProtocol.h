// PreBootAuthLauncherProtocol: the launcher service of the pre-boot
// authentication product. The boot manager library hands it the path of the
// product's application and the authentication data; the launcher runs the
// application, which asks the user to authenticate before a disk boots, and
// returns the application's answer.
#pragma once

#include "Uefi.h"

#define PRE_BOOT_AUTH_LAUNCHER_PROTOCOL_GUID { 0xfea2bc49, 0x33d1, 0x4d3c, { 0x9b, 0x22, 0x8b, 0x0d, 0x4a, 0x79, 0x81, 0x9b } }
inline EFI_GUID gPreBootAuthLauncherProtocolGuid = PRE_BOOT_AUTH_LAUNCHER_PROTOCOL_GUID;

struct PreBootAuthLauncherProtocol;

// The interface pointer is the last argument, not the first.
typedef EFI_STATUS(EFIAPI *PRE_BOOT_AUTH_LAUNCH)(CHAR16 *Path, VOID *Data, UINT32 DataSize,
                                                 PreBootAuthLauncherProtocol *This);

struct PreBootAuthLauncherProtocol {
  PRE_BOOT_AUTH_LAUNCH LaunchApplication;  // slot 0
};
static_assert(offsetof(PreBootAuthLauncherProtocol, LaunchApplication) == 0);

// The product's application on a disk's file system, relative to its root
// (alignas(CHAR16) as the names in VendorVariables.h).
alignas(CHAR16) inline constexpr CHAR16 PRE_BOOT_AUTH_APPLICATION_PATH[] = u"EFI\\Winmagic\\wmsinit64.efi";

// Answers of the application acted upon; any other answer, EFI_SUCCESS
// included, lets the boot go on (EFI_NOT_FOUND means it could not be run).
inline constexpr EFI_STATUS PRE_BOOT_AUTH_RESULT_RECOVERY = 0xFF01;   // start the OS recovery boot
inline constexpr EFI_STATUS PRE_BOOT_AUTH_RESULT_BOOT_MENU = 0xFF02;  // open the Startup Menu's Boot Menu
inline constexpr EFI_STATUS PRE_BOOT_AUTH_RESULT_ERROR = 0xFF0F;      // the application reported an error
