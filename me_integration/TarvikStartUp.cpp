#include "TarvikStartUp.h"

#include "CiraMebxStrings.h"
#include "HiiLib.h"
#include "ImageGuids.h"
#include "MeBootServices.h"
#include "MeState.h"
#include "MenuExtensionRecords.h"
#include "PcdLib.h"
#include "PlatformSettings.h"
#include "Protocol/BootRefreshMarkerProtocol.h"
#include "Protocol/UsbPortFilterProtocol.h"
#include "Protocol/WatchdogStopTrigger.h"
#include "ProtocolLookup.h"
#include "ProtocolWatch.h"
#include "RemoteBoot.h"
#include "boot/BootMode.h"

namespace {

// The boot manager library refreshes its boot options while the marker is
// installed. The engine needs that when it asks for the Startup Menu, for
// the SOL console, or suppresses the hotkeys.
VOID MarkBootRefreshWhenNeeded() {
  if (!BootModeFlagSet()) {
    return;  // also when another component installed the marker already
  }
  EnsureMeState();
  BOOLEAN Refresh = AmtStateQuery(&AmtStateProtocol::MenuRequested);
  if (!Refresh) {
    Refresh = SolEnabledTest();
  }
  if (!Refresh) {
    Refresh = AmtStateQuery(&AmtStateProtocol::HotkeysSuppressed);
  }
  // The queries above call other components, which may have installed it.
  if (Refresh && !HasProtocol(&gBootRefreshMarkerProtocolGuid)) {
    EFI_HANDLE Handle = NULL;
    gBS->InstallMultipleProtocolInterfaces(&Handle, &gBootRefreshMarkerProtocolGuid, NULL, NULL);
  }
}

VOID RegisterUsbPortAdmission() {
  auto *Filter = LocateInterface<UsbPortFilterProtocol>(&gUsbPortFilterProtocolGuid);
  if (Filter != NULL && Filter->RegisterAdmissionCallback != NULL) {
    Filter->RegisterAdmissionCallback(UsbPortAdmission);
  }
}

VOID EFIAPI StopWatchdogOnTrigger(EFI_EVENT Event, VOID *Context) { Control(ME_BOOT_CONTROL_STOP_WATCHDOG); }

// At every later installation of WatchdogStopTrigger, not now.
EFI_STATUS WatchWatchdogStopTrigger() {
  return WatchProtocolInstallations(&gWatchdogStopTriggerGuid, StopWatchdogOnTrigger);
}

}  // namespace

EFI_STATUS TarvikEntryPoint(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  gMe.BootOptions = NULL;
  gMe.AmtState = NULL;
  // May end in a reset: the Secure Boot override runs at the first fetch of
  // the engine's boot options.
  EnsureMeState();
  ReadMeAvailability();
  InstallMeBootProtocol(ImageHandle);
  MarkBootRefreshWhenNeeded();
  // From here on the F4 choice is offered. A notification that ran during
  // the installations above saw it still off.
  gMe.CiraOffered = TRUE;
  // Penlow finds the package list by its GUID; the handle is not needed.
  HiiAddPackages(&gTarvikCallerGuid, NULL, gCiraMebxStrings, NULL);
  if (gMe.CiraOffered) {
    InstallCiraMenuRecord();
  }
  InstallMebxMenuRecord();
  RegisterUsbPortAdmission();
  if (AmtStateQuery(&AmtStateProtocol::KeyboardLockRequested)) {
    LibPcdSetBoolS(PCD_ME_KEYBOARD_LOCK_TOKEN, TRUE);
  }
  // A driver whose entry fails is unloaded, yet MeBootProtocol, the records
  // and the package list installed above would still point into it. A
  // watchdog stop that cannot be watched costs only that stop, so the
  // driver stays loaded whatever the registration answers.
  WatchWatchdogStopTrigger();
  return EFI_SUCCESS;
}
