#include "image/FvApplication.h"

#include "BaseMemoryLib.h"
#include "DevicePathLib.h"
#include "ImageGuids.h"
#include "MemoryAllocationLib.h"
#include "PoolPtr.h"
#include "Protocol/FirmwareVolume2.h"
#include "Protocol/LoadedImage.h"
#include "ProtocolLookup.h"
#include "UefiBootServicesTableLib.h"

namespace {

EFI_LOADED_IMAGE_PROTOCOL *OwnLoadedImage(EFI_STATUS *Status) {
  EFI_LOADED_IMAGE_PROTOCOL *Image;
  *Status = HandleInterfaceWithStatus(gImageHandle, &gEfiLoadedImageProtocolGuid, (VOID **)&Image);
  return Image;
}

// The volume's path followed by a PIWG firmware-file node for FileGuid
// (type 4, subtype 6, 20 bytes) and the end node; NULL when memory runs out.
EFI_DEVICE_PATH_PROTOCOL *AppendFvFileNode(const EFI_DEVICE_PATH_PROTOCOL *VolumePath, const EFI_GUID *FileGuid) {
  MEDIA_FW_VOL_FILEPATH_DEVICE_PATH Node;
  Node.Header.Type = MEDIA_DEVICE_PATH;
  Node.Header.SubType = MEDIA_PIWG_FW_FILE_DP;
  SetDevicePathNodeLength(&Node.Header, sizeof(Node));
  CopyGuid(&Node.FvFileName, FileGuid);
  return AppendDevicePathNode(VolumePath, &Node.Header);
}

// TRUE when the volume on Handle holds the file's first PE32 section.
BOOLEAN VolumeHoldsFile(EFI_HANDLE Handle, const EFI_GUID *FileGuid) {
  auto *Fv =
      Handle == NULL ? NULL : HandleInterface<EFI_FIRMWARE_VOLUME2_PROTOCOL>(Handle, &gEfiFirmwareVolume2ProtocolGuid);
  if (Fv == NULL) {
    return FALSE;
  }
  VOID *Section = NULL;
  UINTN SectionSize = 0;
  UINT32 AuthenticationStatus = 0;
  EFI_STATUS Status =
      Fv->ReadSection(Fv, FileGuid, EFI_SECTION_PE32, 0, &Section, &SectionSize, &AuthenticationStatus);
  // ReadSection allocates the section buffer from pool when it is handed a
  // NULL buffer; it is only needed to prove the file is there.
  FreePool(Section);
  return !EFI_ERROR(Status);
}

// LoadImage from Path. A refused image can still come back loaded (with
// EFI_SECURITY_VIOLATION, UEFI 2.10 section 7.4); it can never be started,
// so it is unloaded here rather than left behind.
EFI_STATUS LoadFrom(EFI_DEVICE_PATH_PROTOCOL *Path, EFI_HANDLE *NewImage) {
  *NewImage = NULL;
  if (Path == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }
  EFI_STATUS Status = gBS->LoadImage(TRUE, gImageHandle, Path, NULL, 0, NewImage);
  if (EFI_ERROR(Status) && *NewImage != NULL) {
    gBS->UnloadImage(*NewImage);
    *NewImage = NULL;
  }
  return Status;
}

}  // namespace

EFI_STATUS FindFvFileDevicePath(const EFI_GUID *FileGuid, EFI_DEVICE_PATH_PROTOCOL **DevicePath) {
  if (FileGuid == NULL || DevicePath == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  *DevicePath = NULL;

  EFI_STATUS Status;
  EFI_LOADED_IMAGE_PROTOCOL *Own = OwnLoadedImage(&Status);
  if (Own == NULL) {
    return Status;
  }

  EFI_HANDLE Volume = NULL;
  if (VolumeHoldsFile(Own->DeviceHandle, FileGuid)) {
    Volume = Own->DeviceHandle;
  } else {
    // No volume at all is EFI_NOT_FOUND already; an exhausted pool stays
    // EFI_OUT_OF_RESOURCES rather than passing for a missing file.
    Volume = FindHandle(
        &gEfiFirmwareVolume2ProtocolGuid,
        [&](EFI_HANDLE Other) { return Other != Own->DeviceHandle && VolumeHoldsFile(Other, FileGuid); }, &Status);
    if (Volume == NULL) {
      return Status;
    }
  }

  EFI_DEVICE_PATH_PROTOCOL *VolumePath;
  Status = HandleInterfaceWithStatus(Volume, &gEfiDevicePathProtocolGuid, (VOID **)&VolumePath);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  *DevicePath = AppendFvFileNode(VolumePath, FileGuid);
  return *DevicePath == NULL ? EFI_OUT_OF_RESOURCES : EFI_SUCCESS;
}

EFI_STATUS LaunchFvApplication(const EFI_GUID *FileGuid, const VOID *LoadOptions, UINT32 LoadOptionsSize,
                               EFI_HANDLE *ImageHandle) {
  if (ImageHandle == NULL || *ImageHandle != NULL || FileGuid == NULL) {
    return EFI_INVALID_PARAMETER;
  }

  EFI_STATUS Status;
  EFI_LOADED_IMAGE_PROTOCOL *Own = OwnLoadedImage(&Status);
  if (Own == NULL) {
    return Status;
  }

  EFI_HANDLE NewImage = NULL;
  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> Path(AppendFvFileNode(DevicePathFromHandle(Own->DeviceHandle), FileGuid));
  Status = LoadFrom(Path.get(), &NewImage);
  if (EFI_ERROR(Status)) {
    // Not in our own volume (or that volume refused it): any other volume
    // that carries the file will do.
    Path.reset();
    Status = FindFvFileDevicePath(FileGuid, Path.out());
    if (EFI_ERROR(Status)) {
      return Status;
    }
    Status = LoadFrom(Path.get(), &NewImage);
    if (EFI_ERROR(Status)) {
      return Status;
    }
  }

  PoolPtr<VOID> Options;
  if (LoadOptions != NULL && LoadOptionsSize != 0) {
    EFI_LOADED_IMAGE_PROTOCOL *Image;
    Status = HandleInterfaceWithStatus(NewImage, &gEfiLoadedImageProtocolGuid, (VOID **)&Image);
    if (!EFI_ERROR(Status)) {
      Options.reset(AllocateCopyPool(LoadOptionsSize, LoadOptions));
      if (!Options) {
        Status = EFI_OUT_OF_RESOURCES;
      }
    }
    if (EFI_ERROR(Status)) {
      // The image was never started and its handle is not handed out, so
      // nobody else could ever unload it.
      gBS->UnloadImage(NewImage);
      return Status;
    }
    Image->LoadOptions = Options.get();
    Image->LoadOptionsSize = LoadOptionsSize;
  }

  Status = gBS->StartImage(NewImage, NULL, NULL);

  if (Options) {
    // An application is unloaded when it exits, but a driver stays resident
    // with its loaded-image record: it must not keep a pointer to the copy
    // released below.
    auto *Image = HandleInterface<EFI_LOADED_IMAGE_PROTOCOL>(NewImage, &gEfiLoadedImageProtocolGuid);
    if (Image != NULL && Image->LoadOptions == Options.get()) {
      Image->LoadOptions = NULL;
      Image->LoadOptionsSize = 0;
    }
  }
  *ImageHandle = NewImage;
  return Status;
}

EFI_STATUS LaunchStartupMenu(const UINT16 *SelectionCode, EFI_HANDLE *ImageHandle) {
  return LaunchFvApplication(&gPenlowFileGuid, SelectionCode, SelectionCode == NULL ? 0 : sizeof(UINT16),
                             ImageHandle);
}
