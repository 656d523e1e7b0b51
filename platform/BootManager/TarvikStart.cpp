// Starting the management engine and Tarvik. On a board the engine driver
// and Tarvik are dispatched from the flash before the boot manager runs;
// here the platform provides what the engine needs (its HOBs, its policy,
// the unlock policy and the USB filter) and starts both drivers itself from
// its firmware volume: the engine with the scenario's answers as load
// options, then Tarvik.
//
// Both are stored as files the DXE dispatcher does not start: a driver file
// of a volume the dispatcher knows is started at the firmware's next
// dispatch (OVMF's boot manager dispatches again after the platform has
// returned), so a scenario without Tarvik would get it all the same, outside
// any boot manager's steps.
#include "BootManager.h"
#include "ImageGuids.h"
#include "MeEngineSettings.h"
#include "MePlatform.h"
#include "PoolPtr.h"
#include "Protocol/LoadedImage.h"
#include "Protocol/MeBootProtocol.h"
#include "TarvikBoot.h"
#include "Trace.h"
#include "UefiBootServicesTableLib.h"

namespace {

// Loads File from Volume and starts it with Options as its load options;
// a boot-service driver stays loaded when its entry succeeds.
EFI_STATUS StartDriver(EFI_HANDLE Volume, const EFI_GUID *File, const VOID *Options, UINT32 OptionsSize) {
  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> Path(AppendGuidNode(Volume, MEDIA_DEVICE_PATH, MEDIA_PIWG_FW_FILE_DP, File));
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
  // The engine copies its settings at its start; they need not outlive it.
  Loaded->LoadOptions = const_cast<VOID *>(Options);
  Loaded->LoadOptionsSize = OptionsSize;
  return gBS->StartImage(Image, NULL, NULL);
}

}  // namespace

VOID StartManagementEngine(EFI_HANDLE Volume, const Scenario *Settings) {
  const ScenarioMe *Me = &Settings->Me;
  TracePciExpressWindow();
  MapMePciFunction(Me);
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
  Line.Status("engine", StartDriver(Volume, &gMeEngineFileGuid, &Me->Engine, sizeof(Me->Engine)));
  Line.Emit();
}

EFI_STATUS StartTarvik(EFI_HANDLE Volume) {
  EFI_STATUS Status = StartDriver(Volume, &gTarvikFileGuid, NULL, 0);
  VOID *MeBoot = NULL;
  EFI_STATUS Located = gBS->LocateProtocol(&gMeBootProtocolGuid, NULL, &MeBoot);
  TraceLine Line("tarvik");
  Line.Status("status", Status);
  Line.Status("me-boot-protocol", Located);
  Line.Emit();
  return Located;
}
