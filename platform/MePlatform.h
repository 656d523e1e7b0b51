// The reference platform's side of the management engine: what a board's
// earlier phases and its other drivers provide around the engine driver --
// the engine's HOBs, the ME policy, the unlock policy and the USB port
// filter -- and the presence protocols the scenario installs at the points
// of the boot.
#pragma once

#include "Scenario.h"
#include "Uefi.h"

// Puts a copy of the firmware's HOB list with the scenario's engine HOBs
// appended in place of the HOB list in the configuration table. The copy
// stays allocated for the rest of boot services: the images started from
// now on keep pointers into it.
EFI_STATUS InstallMeHobs(const ScenarioMe *Me);
// Puts the firmware's own HOB list back into the configuration table.
VOID RestoreHobList();

// MePolicyProtocol: a configuration-block table holding the AMT policy block
// with the scenario's MePolicyFlags.
EFI_STATUS InstallMePolicy(const ScenarioMe *Me);
// Traces MePolicyFlags at Point when they changed since they were last
// traced (the policy's owner reads the bits Tarvik sets).
VOID TraceMePolicyFlags(PlatformPoint Point);

// MeUnlockPolicyProtocol with the scenario's answer.
EFI_STATUS InstallMeUnlockPolicy(const ScenarioMe *Me);

// UsbPortFilterProtocol: keeps the admission callback it is given.
EFI_STATUS InstallUsbPortFilter();
// Asks the registered callback about every USB device present, as the
// platform's USB filter does when devices arrive, and traces the answers.
VOID FilterUsbDevices();

// The scenario's installations at Point, and the trace of the point.
VOID PassPlatformPoint(const Scenario *Settings, PlatformPoint Point);
