// The GPT recovery target: a file system on a GPT partition that holds one of
// the recovery loaders. A system partition that only holds the Windows boot
// manager qualifies, since that loader is started with the recovery BCD.
#include "DevicePathLib.h"
#include "PoolPtr.h"
#include "Protocol/SimpleFileSystem.h"
#include "ProtocolLookup.h"
#include "UefiBootServicesTableLib.h"
#include "VendorVariables.h"
#include "boot_file/DevicePathMatch.h"
#include "boot_file/VolumeFile.h"
#include "recovery/Recovery.h"
#include "recovery/RecoverySearch.h"

BOOLEAN IsGptPartitionPath(const EFI_DEVICE_PATH_PROTOCOL *Path) {
  const EFI_DEVICE_PATH_PROTOCOL *Node = FindDevicePathNode(Path, MEDIA_DEVICE_PATH, MEDIA_HARDDRIVE_DP);
  if (Node == NULL || DevicePathNodeLength(Node) < sizeof(HARDDRIVE_DEVICE_PATH)) {
    return FALSE;
  }
  return ((const HARDDRIVE_DEVICE_PATH *)Node)->SignatureType == SIGNATURE_TYPE_GUID;
}

BOOLEAN FindGptRecoveryTarget() {
  static constexpr const CHAR16 *Loaders[] = {WINDOWS_BOOT_MANAGER_PATH, VENDOR_RECOVERY_LOADER_PATH};
  return FindHandle(&gEfiSimpleFileSystemProtocolGuid, [](EFI_HANDLE Volume) {
           return IsGptPartitionPath(DevicePathFromHandle(Volume)) &&
                  VolumeHoldsFile(Volume, Loaders, ARRAY_SIZE(Loaders)) &&
                  WriteRecoveryHandle(GPT_OS_RECOVERY_HANDLE_VARIABLE_NAME, Volume);
         }) != NULL;
}
