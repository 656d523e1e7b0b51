// MeBootProtocol's Control: the ASF watchdog and the Serial-over-LAN
// announcement.
#include "AsfWatchdog.h"
#include "MeBootServices.h"
#include "MeState.h"
#include "Protocol/SolActiveProtocol.h"
#include "UefiBootServicesTableLib.h"

namespace {

// One more marker on a new handle at each announcement; none is removed.
VOID AnnounceSolConsole() {
  EFI_HANDLE Handle = NULL;
  gBS->InstallMultipleProtocolInterfaces(&Handle, &gSolActiveProtocolGuid, NULL, NULL);
}

}  // namespace

BOOLEAN EFIAPI Control(UINTN Type) {
  if (Type < ME_BOOT_CONTROL_START_BIOS_WATCHDOG || Type > ME_BOOT_CONTROL_START_OS_WATCHDOG) {
    return FALSE;
  }
  EnsureMeState();
  // A known type answers TRUE whatever its outcome.
  switch (Type) {
    case ME_BOOT_CONTROL_START_BIOS_WATCHDOG:
      StartWatchdog(FALSE);
      break;
    case ME_BOOT_CONTROL_STOP_WATCHDOG:
      StopWatchdog();
      break;
    case ME_BOOT_CONTROL_ANNOUNCE_SOL:
      AnnounceSolConsole();
      break;
    default:
      StartWatchdog(TRUE);
      break;
  }
  return TRUE;
}
