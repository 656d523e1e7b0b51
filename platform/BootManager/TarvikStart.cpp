// Starting the management engine and Tarvik. On a board the engine driver
// and Tarvik are dispatched from the flash before the boot manager runs;
// here the platform provides what the engine needs (its HOBs, its policy,
// the unlock policy and the USB filter), starts its engine driver with the
// scenario's answers as load options, and then lets the DXE dispatcher
// start Tarvik, a driver file of the platform's firmware volume.
#include "BootManager.h"
#include "DxeServicesTableLib.h"
#include "MeEngineSettings.h"
#include "MePlatform.h"
#include "PoolPtr.h"
#include "Protocol/LoadedImage.h"
#include "Protocol/MeBootProtocol.h"
#include "TarvikBoot.h"
#include "Trace.h"
#include "UefiBootServicesTableLib.h"

namespace {

EFI_STATUS StartEngineDriver(EFI_HANDLE Volume, const MeEngineSettings *Engine) {
  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> Path(FileInVolume(Volume, &gMeEngineFileGuid));
  if (!Path) {
    return EFI_OUT_OF_RESOURCES;
  }
  EFI_HANDLE Image = NULL;
  EFI_STATUS Status = gBS->LoadImage(FALSE, gImageHandle, Path.get(), NULL, 0, &Image);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  EFI_LOADED_IMAGE_PROTOCOL *Loaded = NULL;
  Status = gBS->HandleProtocol(Image, &gEfiLoadedImageProtocolGuid, (VOID **)&Loaded);
  if (EFI_ERROR(Status)) {
    gBS->UnloadImage(Image);
    return Status;
  }
  // The driver copies the settings at its start; they need not outlive it.
  Loaded->LoadOptions = const_cast<MeEngineSettings *>(Engine);
  Loaded->LoadOptionsSize = sizeof(*Engine);
  return gBS->StartImage(Image, NULL, NULL);
}

}  // namespace

VOID StartManagementEngine(EFI_HANDLE Volume, const Scenario *Settings) {
  const ScenarioMe *Me = &Settings->Me;
  InstallMeHobs(Me);
  TraceLine Line("me-platform");
  if (Me->Policy) {
    Line.Status("MePolicy", InstallMePolicy(Me));
  }
  if (Me->UnlockPolicy) {
    Line.Status("MeUnlockPolicy", InstallMeUnlockPolicy(Me));
  }
  if (Me->UsbPortFilter) {
    Line.Status("UsbPortFilter", InstallUsbPortFilter());
  }
  Line.Status("engine", StartEngineDriver(Volume, &Me->Engine));
  Line.Emit();
}

EFI_STATUS StartTarvik() {
  // Tarvik is the volume's one driver file: the dispatcher starts it like a
  // driver of the flash, and knows it has, so no later dispatch (the
  // firmware's boot manager dispatches again when it connects everything)
  // starts it a second time.
  EFI_STATUS Status = gDS != NULL ? gDS->Dispatch() : EFI_UNSUPPORTED;
  VOID *MeBoot = NULL;
  EFI_STATUS Located = gBS->LocateProtocol(&gMeBootProtocolGuid, NULL, &MeBoot);
  TraceLine Line("tarvik");
  Line.Status("dispatch", Status);
  Line.Status("me-boot-protocol", Located);
  Line.Emit();
  return Located;
}
