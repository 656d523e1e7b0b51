// Starting Penlow the way every launcher in the system does: the device path
// of its file in the firmware volume, LoadImage with BootPolicy TRUE, two
// bytes of load options holding the selection code, StartImage.
#include "BootManager.h"
#include "DevicePathLib.h"
#include "ImageGuids.h"
#include "PoolPtr.h"
#include "Protocol/LoadedImage.h"
#include "Timestamps.h"
#include "Trace.h"
#include "UefiBootServicesTableLib.h"

EFI_STATUS StartPenlow(EFI_HANDLE Volume, UINT16 Code) {
  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> Path(
    AppendGuidNode(Volume, MEDIA_DEVICE_PATH, MEDIA_PIWG_FW_FILE_DP, &gPenlowFileGuid));
  if (!Path) {
    return EFI_OUT_OF_RESOURCES;
  }
  EFI_HANDLE Image = NULL;
  EFI_STATUS Status = gBS->LoadImage(TRUE, gImageHandle, Path.get(), NULL, 0, &Image);
  TraceLine Loaded("penlow-load");
  PoolPtr<CHAR16> Text(ConvertDevicePathToText(Path.get(), FALSE, FALSE));
  Loaded.Text("path", Text.get());
  Loaded.Status("status", Status);
  Loaded.Emit();
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // The load options stay with the image; Penlow reads them at its start.
  static constinit UINT16 Options = 0;
  Options = Code;
  EFI_LOADED_IMAGE_PROTOCOL *LoadedImage = NULL;
  Status = gBS->HandleProtocol(Image, &gEfiLoadedImageProtocolGuid, (VOID **)&LoadedImage);
  if (EFI_ERROR(Status)) {
    gBS->UnloadImage(Image);
    return Status;
  }
  LoadedImage->LoadOptions = &Options;
  LoadedImage->LoadOptionsSize = sizeof(Options);

  TimestampPenlowStarting();
  Status = gBS->StartImage(Image, NULL, NULL);
  TraceLine Returned("penlow-returned");
  Returned.Status("status", Status);
  Returned.Emit();
  return Status;
}
