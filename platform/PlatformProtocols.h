// The outside components that Penlow and the boot manager library call, as
// the reference platform provides them. Each installer publishes one
// protocol on a new handle; the scenario decides which are installed and how
// the access checks answer.
#pragma once

#include "Scenario.h"
#include "Uefi.h"

EFI_STATUS InstallMenuDisplay();
// How many menus the renderer has drawn so far: whether someone else's start
// of Penlow showed the Startup Menu.
UINTN MenusShown();
EFI_STATUS InstallAccessCheck(const Scenario *Settings);
EFI_STATUS InstallReentryNotify();
EFI_STATUS InstallStringProvider();
EFI_STATUS InstallLanguageSelect();
EFI_STATUS InstallMessageDialog();
EFI_STATUS InstallDisplayOwnership();
// Puts the platform's answers in front of the firmware's PCD database (both
// PCD protocols); tokens the scenario does not name are forwarded.
EFI_STATUS InstallPlatformPcd(const Scenario *Settings);

// Publishes Interface under Guid on a new handle.
EFI_STATUS InstallOnNewHandle(EFI_GUID *Guid, VOID *Interface);
// The firmware's own instance of Guid, the one LocateProtocol finds.
EFI_STATUS FindFirmwareInterface(EFI_GUID *Guid, EFI_HANDLE *Handle, VOID **Interface);
// Puts Ours in the place of the firmware's interface on Handle; the
// firmware's comes back with UninstallPlatformProtocols.
EFI_STATUS ReplaceFirmwareInterface(EFI_HANDLE Handle, EFI_GUID *Guid, VOID *Firmware, VOID *Ours);
// Takes back everything installed, newest first, the replaced firmware
// interfaces put back, and removes the platform's HII texts. The boot
// application calls it before it returns to the firmware.
VOID UninstallPlatformProtocols();
