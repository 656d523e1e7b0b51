// The boot manager's steps around Tarvik, in the order the boot application
// takes them: the hook table and the engine before Tarvik starts, Tarvik
// from the firmware volume, the hooks at their points, the engine's prompt.
#pragma once

#include "Protocol/BdsHookTable.h"
#include "Scenario.h"
#include "Uefi.h"

// Publishes BdsHookTable with the scenario's protected descriptions at 0x168.
// The table stays allocated for the rest of boot services (the boot manager
// library in Tarvik keeps a pointer to it); *Table is NULL on failure.
EFI_STATUS InstallBdsHookTable(const Scenario *Settings, BdsHookTable **Table);
// Traces which of the table's hook slots are filled.
VOID TraceBdsHookTable(const BdsHookTable *Table);

// Installs what the engine needs from the platform and starts the engine
// driver from Volume with the scenario's answers.
VOID StartManagementEngine(EFI_HANDLE Volume, const Scenario *Settings);
// The LPC bridge's and the ME function's registers as Tarvik reads them in
// the configuration window at 0xF8000000, in the trace.
VOID TracePciExpressWindow();
// With the scenario's me-pci-function, the ME's PCI function scripted at
// its address in the configuration window at 0xF8000000 (a page of the
// platform's mapped there); Unmap puts the firmware's mapping back.
VOID MapMePciFunction(const ScenarioMe *Me);
VOID UnmapMePciFunction();
// Starts Tarvik from Volume as a boot-service driver; EFI_SUCCESS when
// MeBootProtocol is there afterwards.
EFI_STATUS StartTarvik(EFI_HANDLE Volume);

// Connects every controller and traces the devices and boot options, as the
// scenario asks.
VOID PrepareDevices(const Scenario *Settings);
// The firmware's boot options in BootOrder, each in a "boot-option" line
// labelled When, as OVMF's store holds them.
VOID TraceBootOptions(const CHAR8 *When);
// The scenario's console-append instances added to the console variables.
VOID AppendConsolePaths(const Scenario *Settings);
// ConIn, ConOut and ErrOut, one line each labelled When.
VOID TraceConsoleVariables(const CHAR8 *When);
// With the scenario's vendor-boot-order, OQ_UefiBootOrder from BootOrder
// (every option enabled but those on BootDisk, the platform's own disk) and
// an empty OQ_LegacyBootOrder with legacy boot off, as a board's setup keeps
// them.
VOID WriteVendorBootOrder(const Scenario *Settings, EFI_HANDLE BootDisk);
// Boots the firmware's boot options the scenario names for after the menu.
VOID BootOptionsAfterMenu(const Scenario *Settings);

// The hooks a boot manager calls while it connects drivers and prepares the
// consoles: the option-ROM hooks, the empty hook, PrepareMeConsoles.
VOID CallConsoleHooks(const BdsHookTable *Table);
// The hooks of the boot screen once the consoles are set up: the hotkey
// registration, the firmware-state report and the SOL text mode, in the
// scenario's screen-text-mode when it names one.
VOID CallScreenHooks(const Scenario *Settings, const BdsHookTable *Table);
// MeBootRequestAbsent; TRUE when the hook reports the engine's boot request.
BOOLEAN MeBootRequestPresent(const BdsHookTable *Table);
// Shows the engine's prompt (MeBootProtocol GetPromptString) for the
// scenario's time, reading keys meanwhile; nothing when the engine has a
// boot request (MeBootRequestAbsent) or no prompt to show.
VOID ShowMePrompt(const Scenario *Settings, const BdsHookTable *Table);
// QueryMenuRequest and RunMeBootRequests; TRUE when RunMeBootRequests
// showed the Startup Menu (Penlow, started by Tarvik for the engine).
BOOLEAN CallMeBootRequestHooks(const BdsHookTable *Table);

// MeBootProtocol Control, traced: the watchdog starts and the SOL
// announcement.
VOID MeBootControl(UINTN Type);
