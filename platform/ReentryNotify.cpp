// ReentryNotifyProtocol: told when control comes back to the boot front end.
// OVMF already carries an interface under this GUID (its boot-graphics
// driver, which takes the call as "the boot screen is gone"), and
// LocateProtocol finds that one first. The platform keeps the firmware's
// behaviour and stands in front of it only to record the calls; on firmware
// without one it installs its own, which records them and does nothing else.
#include "PlatformProtocols.h"
#include "Protocol/ReentryNotifyProtocol.h"
#include "Trace.h"

namespace {

constinit ReentryNotifyProtocol *gFirmware = NULL;

EFI_STATUS EFIAPI Notify(ReentryNotifyProtocol *This, UINTN Argument1, UINTN Argument2, UINTN Argument3,
                         UINTN Argument4, UINTN Argument5) {
  EFI_STATUS Status = EFI_SUCCESS;
  if (gFirmware != NULL) {
    Status = gFirmware->Notify(gFirmware, Argument1, Argument2, Argument3, Argument4, Argument5);
  }
  TraceLine Line("reentry-notify");
  Line.Number("arguments-nonzero", (Argument1 | Argument2 | Argument3 | Argument4 | Argument5) != 0 ? 1 : 0);
  Line.Number("firmware", gFirmware != NULL ? 1 : 0);
  Line.Status("status", Status);
  Line.Emit();
  return Status;
}

constinit ReentryNotifyProtocol gReentryNotify = {Notify};

}  // namespace

EFI_STATUS InstallReentryNotify() {
  EFI_HANDLE Handle = NULL;
  VOID *Firmware = NULL;
  if (!EFI_ERROR(FindFirmwareInterface(&gReentryNotifyProtocolGuid, &Handle, &Firmware))) {
    gFirmware = static_cast<ReentryNotifyProtocol *>(Firmware);
    return ReplaceFirmwareInterface(Handle, &gReentryNotifyProtocolGuid, Firmware, &gReentryNotify);
  }
  gFirmware = NULL;
  return InstallOnNewHandle(&gReentryNotifyProtocolGuid, &gReentryNotify);
}
