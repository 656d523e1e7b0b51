// The outside components that Penlow and the boot manager library call, as
// the reference platform provides them. Each installer publishes one
// protocol on a new handle; the scenario decides which are installed and how
// the access checks answer.
#pragma once

#include "Scenario.h"
#include "Uefi.h"

EFI_STATUS InstallMenuDisplay();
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
// Records an interface the platform put on Handle, replacing Previous (NULL
// when it was added), so that UninstallPlatformProtocols can take it back.
VOID RememberInstalled(EFI_HANDLE Handle, EFI_GUID *Guid, VOID *Interface, VOID *Previous);
// Takes back everything installed, newest first, the replaced firmware
// interfaces put back, and removes the platform's HII texts. The boot
// application calls it before it returns to the firmware.
VOID UninstallPlatformProtocols();
VOID RemovePlatformTexts();
