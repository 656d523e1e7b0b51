// ReentryNotifyProtocol: told when control comes back to the boot front end.
// OVMF already carries an interface under this GUID (its boot-graphics
// driver, which takes the call as "the boot screen is gone"), and
// LocateProtocol finds that one first. The platform keeps the firmware's
// behaviour and stands in front of it only to record the calls; on firmware
// without one it installs its own, which records them and does nothing else.
#include "BaseMemoryLib.h"
#include "DevicePathLib.h"
#include "ImageGuids.h"
#include "PlatformProtocols.h"
#include "PoolPtr.h"
#include "Protocol/LoadedImage.h"
#include "Protocol/ReentryNotifyProtocol.h"
#include "Trace.h"
#include "UefiBootServicesTableLib.h"

namespace {

constinit ReentryNotifyProtocol *gFirmware = NULL;

// The load options of every Penlow image loaded now, each in a field: who
// started the Startup Menu, and with which selection code, whether the
// platform or another image.
VOID TracePenlowStarts(TraceLine &Line) {
  PoolPtr<EFI_HANDLE> Images;
  UINTN Count = 0;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &gEfiLoadedImageProtocolGuid, NULL, &Count, Images.out()))) {
    return;
  }
  for (UINTN Index = 0; Index < Count; Index++) {
    EFI_LOADED_IMAGE_PROTOCOL *Image = NULL;
    if (EFI_ERROR(gBS->HandleProtocol(Images[Index], &gEfiLoadedImageProtocolGuid, (VOID **)&Image)) || Image == NULL ||
        Image->FilePath == NULL) {
      continue;
    }
    const EFI_DEVICE_PATH_PROTOCOL *Node = Image->FilePath;
    if (DevicePathType(Node) == MEDIA_DEVICE_PATH && DevicePathSubType(Node) == MEDIA_PIWG_FW_FILE_DP &&
        DevicePathNodeLength(Node) >= sizeof(MEDIA_FW_VOL_FILEPATH_DEVICE_PATH) &&
        CompareGuid(&reinterpret_cast<const MEDIA_FW_VOL_FILEPATH_DEVICE_PATH *>(Node)->FvFileName, &gPenlowFileGuid)) {
      Line.Bytes("penlow-options", Image->LoadOptions, Image->LoadOptions != NULL ? Image->LoadOptionsSize : 0);
    }
  }
}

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
  TracePenlowStarts(Line);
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
