// Tarvik's hooks in the platform boot manager's BdsHookTable, which the boot
// manager calls at fixed points of its boot. None takes a This pointer; each
// that needs Tarvik's services locates MeBootProtocol anew at every call, so
// a hook that finds no protocol does nothing. The hotkey registration is in
// Hotkeys.h, the option-ROM hooks in LegacyOptionRoms.h.
#pragma once

#include "Uefi.h"

// TRUE when the management engine holds no boot request (also without
// MeBootProtocol).
BOOLEAN EFIAPI MeBootRequestAbsent();

// Puts the USB keyboard port into ConIn and arms the console update that
// runs at every installation of ConsoleSetupTrigger: the keyboard lock and
// the Serial-over-LAN terminal in the console variables. Returns the
// registration's status.
EFI_STATUS EFIAPI PrepareMeConsoles();

// The table's empty hook.
VOID EFIAPI IgnoreBdsHook();

// Carries out what the engine asks of this boot: a pause (waits for a key),
// the Startup Menu (Penlow, after the access check), or its remote boot.
// Does not return when a boot or the Startup Menu takes over.
EFI_STATUS EFIAPI RunMeBootRequests();

// Signals ConsoleModeEventGroup, then chooses the text mode for the
// Serial-over-LAN console when SOL is enabled: 80x24, else the last mode of
// 80 columns.
VOID EFIAPI SelectSolTextMode();

// TRUE when the engine asks for the Startup Menu.
BOOLEAN EFIAPI QueryMenuRequest();

// Shows the engine's firmware-state warnings on the console; in production
// mode without unlock permission powers the machine off. Always
// EFI_NOT_FOUND.
EFI_STATUS EFIAPI ReportMeFirmwareState();
