// Short-form hard-drive paths: a load option that begins with the partition's
// hard-drive node (what an OS installer writes) is completed with the path of
// the disk that holds the partition. Partitions matched before are cached in
// HDDP, so that on the next boot the expansion connects one path instead of
// every controller in the system.
#include "boot_file/BootFileLocation.h"

#include "BaseMemoryLib.h"
#include "DevicePathLib.h"
#include "MemoryAllocationLib.h"
#include "PlatformVariables.h"
#include "PoolPtr.h"
#include "Protocol/BlockIo.h"
#include "ProtocolLookup.h"
#include "UefiBootServicesTableLib.h"
#include "UefiLib.h"
#include "boot_file/HddpCache.h"
#include "options/BootVariables.h"
#include "options/LoadOptions.h"

namespace {

// A matched instance moves to the front with attributes 3; a newly found
// partition is added with attributes 7. A store that refuses a change of
// attributes rejects one of the two writes: the cache stays usable either
// way, it only keeps the older order.
constexpr UINT32 kMoveAttributes = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;
constexpr UINT32 kAddAttributes =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

struct HddpVariable {
  PoolPtr<UINT8> Data;
  UINTN Size = 0;
  // FALSE when the read failed otherwise than with EFI_NOT_FOUND (the pool,
  // a device error): what the store holds is not known, so it is not
  // replaced.
  BOOLEAN Known = TRUE;
};

// HDDP as stored, or empty. A cache that is not a well-formed path of its
// stored size is deleted: nothing else would ever repair it.
VOID ReadHddp(HddpVariable *Cache) {
  VOID *Data = NULL;
  EFI_STATUS Status = GetVariable2(HDDP_VARIABLE_NAME, &gHddpVariableGuid, &Data, &Cache->Size);
  Cache->Data.reset((UINT8 *)Data);
  Cache->Known = !EFI_ERROR(Status) || Status == EFI_NOT_FOUND;
  if (Cache->Data && !HddpCacheIsValid(Cache->Data.get(), Cache->Size)) {
    gRT->SetVariable((CHAR16 *)HDDP_VARIABLE_NAME, &gHddpVariableGuid, 0, 0, NULL);
    Cache->Data.reset();
    Cache->Size = 0;
  }
}

// Writes the cache with Partition (a full partition path) in front. Failed
// writes are ignored: the cache only saves a connect-all on a later boot.
VOID PutFirst(const HddpVariable &Cache, const EFI_DEVICE_PATH_PROTOCOL *Partition, UINT32 Attributes) {
  if (!Cache.Known) {
    return;
  }
  UINTN Length = GetDevicePathSize(Partition);
  if (Length < END_DEVICE_PATH_LENGTH) {
    return;
  }
  Length -= END_DEVICE_PATH_LENGTH;
  UINTN Bound = HddpBuildCacheBound(Cache.Size, Length);
  PoolPtr<UINT8> Updated(Bound != 0 ? (UINT8 *)AllocatePool(Bound) : NULL);
  if (!Updated) {
    return;
  }
  UINTN Size = HddpBuildCache(Cache.Data.get(), Cache.Size, Partition, Length, HDDP_MAX_INSTANCES, Updated.get(), Bound);
  if (Size != 0) {
    gRT->SetVariable((CHAR16 *)HDDP_VARIABLE_NAME, &gHddpVariableGuid, Attributes, Size, Updated.get());
  }
}

// An instance of the cache as a path of its own, closed by an end node.
EFI_DEVICE_PATH_PROTOCOL *InstancePath(const HddpInstance &Instance) {
  auto *Path = (UINT8 *)AllocatePool(Instance.Length + END_DEVICE_PATH_LENGTH);
  if (Path != NULL) {
    CopyMem(Path, Instance.Bytes, Instance.Length);
    SetDevicePathEndNode(Path + Instance.Length);
  }
  return (EFI_DEVICE_PATH_PROTOCOL *)Path;
}

// Step through the cache: the first instance whose partition matches and
// whose path connects. It moves to the front unless KeepOrder.
EFI_DEVICE_PATH_PROTOCOL *ExpandFromCache(const HddpVariable &Cache, const EFI_DEVICE_PATH_PROTOCOL *HardDrive,
                                          const EFI_DEVICE_PATH_PROTOCOL *Rest, BOOLEAN KeepOrder) {
  UINTN Offset = 0;
  HddpInstance Instance;
  for (UINTN Index = 0; Cache.Data && HddpNextInstance(Cache.Data.get(), Cache.Size, &Offset, &Instance); Index++) {
    PoolPtr<EFI_DEVICE_PATH_PROTOCOL> Partition(InstancePath(Instance));
    if (!Partition || !MatchHardDriveNode(HardDrive, Partition.get()) ||
        EFI_ERROR(ConnectDevicePath(Partition.get(), NULL))) {
      continue;
    }
    EFI_DEVICE_PATH_PROTOCOL *Full = AppendDevicePath(Partition.get(), Rest);
    if (Full != NULL && Index != 0 && !KeepOrder) {
      PutFirst(Cache, Partition.get(), kMoveAttributes);
    }
    return Full;
  }
  return NULL;
}

// Connects every controller and looks at every block device.
EFI_DEVICE_PATH_PROTOCOL *ExpandFromBlockDevices(const HddpVariable &Cache, const EFI_DEVICE_PATH_PROTOCOL *HardDrive,
                                                 const EFI_DEVICE_PATH_PROTOCOL *Rest) {
  ConnectAll();
  // The first partition that matches decides, whether or not its path can
  // be completed.
  EFI_DEVICE_PATH_PROTOCOL *Full = NULL;
  FindHandle(&gEfiBlockIoProtocolGuid, [&](EFI_HANDLE Handle) -> BOOLEAN {
    EFI_DEVICE_PATH_PROTOCOL *Partition = DevicePathFromHandle(Handle);
    if (!IsDevicePathValid(Partition, 0) || !MatchHardDriveNode(HardDrive, Partition)) {
      return FALSE;
    }
    Full = AppendDevicePath(Partition, Rest);
    if (Full != NULL) {
      PutFirst(Cache, Partition, kAddAttributes);
    }
    return TRUE;
  });
  return Full;
}

VOID Expand(EFI_DEVICE_PATH_PROTOCOL **DevicePath, BOOLEAN KeepOrder) {
  if (DevicePath == NULL || *DevicePath == NULL ||
      !DevicePathStartsWithNode(*DevicePath, MEDIA_DEVICE_PATH, MEDIA_HARDDRIVE_DP)) {
    return;
  }
  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> ShortForm(*DevicePath);
  *DevicePath = NULL;
  const EFI_DEVICE_PATH_PROTOCOL *HardDrive = ShortForm.get();
  if (DevicePathNodeLength(HardDrive) < sizeof(HARDDRIVE_DEVICE_PATH) || !IsDevicePathValid(HardDrive, 0)) {
    return;
  }
  const EFI_DEVICE_PATH_PROTOCOL *Rest = NextDevicePathNode(HardDrive);

  HddpVariable Cache;
  ReadHddp(&Cache);
  EFI_DEVICE_PATH_PROTOCOL *Full = ExpandFromCache(Cache, HardDrive, Rest, KeepOrder);
  if (Full == NULL) {
    Full = ExpandFromBlockDevices(Cache, HardDrive, Rest);
  }
  *DevicePath = Full;
}

}  // namespace

VOID ExpandHardDriveShortForm(EFI_DEVICE_PATH_PROTOCOL **DevicePath) { Expand(DevicePath, FALSE); }

VOID ExpandHardDriveShortFormKeepingCacheOrder(EFI_DEVICE_PATH_PROTOCOL **DevicePath) { Expand(DevicePath, TRUE); }
