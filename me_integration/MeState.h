// What Tarvik knows about the management engine, and the queries the rest of
// the driver builds on. Everything comes from other components (two GUID
// HOBs, the policy protocol's configuration blocks, the AMT state and ASF
// boot-option protocols, the MEBx setup variable, the LPC bridge's device ID)
// and is cached for the rest of the boot once it has been found; a source
// that is missing is looked for again at the next use.
#pragma once

#include "MeHobs.h"
#include "MeRecordReaders.h"
#include "PlatformVariables.h"
#include "Protocol/AmtStateProtocol.h"
#include "Protocol/AsfBootOptionsProtocol.h"
#include "Protocol/MePolicyProtocol.h"

// Module state. Nothing in it is ever released.
struct MeModuleState {
  AmtStateProtocol *AmtState;             // NULL until located
  AsfBootOptions *BootOptions;            // fetched once (EnsureMeState)
  UINT8 MeAvailability;                   // from the information HOB; ME_AVAILABILITY_NONE without it
  AmtPolicyBlock *PolicyBlock;            // the AMT block inside the policy table, written in place
  const MePlatformHobData *PlatformHob;   // the platform HOB's data
  MeBiosExtensionSetup MebxSetup;         // copy of MeBiosExtensionSetup
  BOOLEAN MebxSetupLoaded;
  BOOLEAN CiraOffered;                    // the F4/CIRA choice is offered
  BOOLEAN F4Handled;                      // a hotkey was taken this boot
  BOOLEAN F6Handled;
  UINT32 PchClass;                        // PCH_CLASS_UNDETERMINED until read
  VOID *KeyboardRegistration;             // RegisterMeHotkeys' notification key
  BOOLEAN PresentKeyboardsHandled;        // the keyboards there before it got their keys
};

// The start values: nothing found yet, the engine unavailable, nothing
// offered or handled, the PCH class still to be read.
inline constexpr MeModuleState kMeStartState = {
    .AmtState = NULL,
    .BootOptions = NULL,
    .MeAvailability = ME_AVAILABILITY_NONE,
    .PolicyBlock = NULL,
    .PlatformHob = NULL,
    .MebxSetup = {},
    .MebxSetupLoaded = FALSE,
    .CiraOffered = FALSE,
    .F4Handled = FALSE,
    .F6Handled = FALSE,
    .PchClass = PCH_CLASS_UNDETERMINED,
    .KeyboardRegistration = NULL,
    .PresentKeyboardsHandled = FALSE,
};

extern MeModuleState gMe;

// Locates AmtStateProtocol until it is found, and fetches the ASF boot
// options record once, at the first call that finds both protocols; the
// Secure Boot override runs right after that fetch (and may reset).
VOID EnsureMeState();

// A query of the cached AmtStateProtocol as the driver itself uses it: FALSE
// while the interface is not cached or the slot is empty.
BOOLEAN AmtStateQuery(AMT_STATE_QUERY AmtStateProtocol::*Query);

// The engine is there and in normal operation: the information HOB gave an
// availability and GetMeMode answers ME_MODE_NORMAL.
BOOLEAN MeReady();

// The engine asks for Serial-over-LAN and the MEBx setup does not mask it.
// Reads the variable at every call.
BOOLEAN SolEnabledTest();

// MeAvailability from the information HOB (start-up step 3).
VOID ReadMeAvailability();

// The cached lookups: EFI_SUCCESS once found, else EFI_UNSUPPORTED (no
// source) or EFI_NOT_FOUND (no AMT block in the policy table).
EFI_STATUS LookupAmtPolicyBlock();
EFI_STATUS LookupMePlatformHob();

// The engine's firmware status as the status HOB carries it, for boots on
// which the engine's PCI function is hidden; FALSE without that HOB.
BOOLEAN ReadMeStatusHob(UINT32 *FirmwareStatus);

// Changes MePolicyFlags in place: clears Clear, then sets Set. The AMT block
// is looked up now if it is not cached yet; without one nothing changes and
// the result is FALSE.
BOOLEAN UpdateMePolicyFlags(UINT32 Clear, UINT32 Set);

// Copies MeBiosExtensionSetup into gMe.MebxSetup once a policy block exists;
// a failed read is tried again at the next call.
VOID LoadMebxSetup();

// The PCH class of the LPC bridge (bus 0, device 31, function 0), read
// through the PCI Express configuration window. PCH_CLASS_UNDETERMINED is
// never cached, so an unknown device is read again at every call.
UINT32 PchClass();
