// Firmware-volume files named relative to the running image. A built-in
// application's option stores the memory-mapped address of the volume it was
// found in; a firmware update, another image layout or a volume shadowed to
// another address makes that address stale, while the file's GUID stays. The
// file is then looked for in the running image's own volume first, then in
// every other one.
#include "boot_file/BootFileShortForms.h"

#include "DevicePathLib.h"
#include "PoolPtr.h"
#include "Protocol/FirmwareVolume2.h"
#include "Protocol/LoadedImage.h"
#include "ProtocolLookup.h"
#include "UefiBootServicesTableLib.h"
#include "boot_file/DevicePathMatch.h"

namespace {

// TRUE when Path leads to a firmware volume that holds the file named by
// FileNode; the volume is asked for the file's size only.
BOOLEAN VolumeHoldsFile(const EFI_DEVICE_PATH_PROTOCOL *Path, const MEDIA_FW_VOL_FILEPATH_DEVICE_PATH *FileNode) {
  EFI_DEVICE_PATH_PROTOCOL *Remaining = (EFI_DEVICE_PATH_PROTOCOL *)Path;
  auto *Fv = LocateInterfaceOnPath<EFI_FIRMWARE_VOLUME2_PROTOCOL>(&gEfiFirmwareVolume2ProtocolGuid, &Remaining);
  if (Fv == NULL) {
    return FALSE;
  }
  EFI_GUID Name = FileNode->FvFileName;
  UINTN Size = 0;
  EFI_FV_FILETYPE Type;
  EFI_FV_FILE_ATTRIBUTES Attributes;
  UINT32 AuthenticationStatus;
  return !EFI_ERROR(Fv->ReadFile(Fv, &Name, NULL, &Size, &Type, &Attributes, &AuthenticationStatus));
}

BOOLEAN LeadsToVolume(const EFI_DEVICE_PATH_PROTOCOL *Path) {
  return DeviceOnPath(&gEfiFirmwareVolume2ProtocolGuid, Path) != NULL;
}

// The volume's path with the file node, when the volume holds the file.
EFI_DEVICE_PATH_PROTOCOL *InVolume(EFI_HANDLE Volume, const MEDIA_FW_VOL_FILEPATH_DEVICE_PATH *FileNode) {
  EFI_DEVICE_PATH_PROTOCOL *VolumePath = DevicePathFromHandle(Volume);
  if (VolumePath == NULL) {
    return NULL;
  }
  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> Candidate(
      AppendDevicePathNode(VolumePath, (const EFI_DEVICE_PATH_PROTOCOL *)FileNode));
  if (!Candidate || !VolumeHoldsFile(Candidate.get(), FileNode)) {
    return NULL;
  }
  return Candidate.release();
}

EFI_HANDLE RunningImageVolume() {
  auto *LoadedImage = HandleInterface<EFI_LOADED_IMAGE_PROTOCOL>(gImageHandle, &gEfiLoadedImageProtocolGuid);
  return LoadedImage == NULL ? NULL : LoadedImage->DeviceHandle;
}

}  // namespace

BOOLEAN IsFvRelativePath(const EFI_DEVICE_PATH_PROTOCOL *Path) {
  if (!DevicePathStartsWithNode(Path, HARDWARE_DEVICE_PATH, HW_MEMMAP_DP) ||
      DevicePathNodeLength(Path) < sizeof(EFI_DEVICE_PATH_PROTOCOL)) {
    return FALSE;
  }
  const EFI_DEVICE_PATH_PROTOCOL *File = NextDevicePathNode(Path);
  return DevicePathStartsWithNode(File, MEDIA_DEVICE_PATH, MEDIA_PIWG_FW_FILE_DP) &&
         DevicePathNodeLength(File) >= sizeof(MEDIA_FW_VOL_FILEPATH_DEVICE_PATH) &&
         IsDevicePathEnd(NextDevicePathNode(File));
}

EFI_DEVICE_PATH_PROTOCOL *ResolveFvRelativePath(const EFI_DEVICE_PATH_PROTOCOL *Path) {
  if (!IsFvRelativePath(Path)) {
    return NULL;
  }
  const auto *FileNode = (const MEDIA_FW_VOL_FILEPATH_DEVICE_PATH *)NextDevicePathNode(Path);
  if (LeadsToVolume(Path)) {
    return VolumeHoldsFile(Path, FileNode) ? DuplicateDevicePath(Path) : NULL;
  }
  EFI_HANDLE Own = RunningImageVolume();
  if (Own != NULL) {
    EFI_DEVICE_PATH_PROTOCOL *Found = InVolume(Own, FileNode);
    if (Found != NULL) {
      return Found;
    }
  }
  EFI_DEVICE_PATH_PROTOCOL *Found = NULL;
  FindHandle(&gEfiFirmwareVolume2ProtocolGuid, [&](EFI_HANDLE Volume) {
    Found = Volume != Own ? InVolume(Volume, FileNode) : NULL;
    return Found != NULL;
  });
  return Found;
}
