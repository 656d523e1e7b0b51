#include "legacy/LegacyHardwarePath.h"

#include "BaseMemoryLib.h"
#include "DevicePathLib.h"
#include "PoolPtr.h"
#include "Protocol/DiskInfo.h"
#include "Protocol/PciIo.h"
#include "ProtocolLookup.h"
#include "UefiBootServicesTableLib.h"
#include "boot_file/DevicePathMatch.h"

namespace {

struct PciLocation {
  UINT32 Bus;
  UINT32 Device;
  UINT32 Function;
};

// The segment is not compared: the BBS table has none, and the legacy BIOS
// only sees segment 0.
BOOLEAN HasLocation(EFI_HANDLE Handle, const PciLocation &Where) {
  auto *PciIo = HandleInterface<EFI_PCI_IO_PROTOCOL>(Handle, &gEfiPciIoProtocolGuid);
  if (PciIo == NULL) {
    return FALSE;
  }
  UINTN Segment, Bus, Device, Function;
  if (EFI_ERROR(PciIo->GetLocation(PciIo, &Segment, &Bus, &Device, &Function))) {
    return FALSE;
  }
  return Bus == Where.Bus && Device == Where.Device && Function == Where.Function;
}

// A copy of the handle's path, EFI_OUT_OF_RESOURCES when the pool runs out.
EFI_STATUS CopyPath(const EFI_DEVICE_PATH_PROTOCOL *Source, EFI_DEVICE_PATH_PROTOCOL **Path) {
  *Path = DuplicateDevicePath(Source);
  return *Path != NULL ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
}

// A search that took no handle: EFI_NOT_FOUND, as is any failure to list
// the handles but a lack of pool.
EFI_STATUS NothingFound(EFI_STATUS Status) { return Status == EFI_OUT_OF_RESOURCES ? Status : EFI_NOT_FOUND; }

// The disk's own node (SATA or NVMe namespace) decides between the disks of
// one controller.
typedef BOOLEAN (*DISK_NODE_MATCH)(const EFI_DEVICE_PATH_PROTOCOL *Node, UINT32 First, UINT32 Second);

BOOLEAN SataNodeMatches(const EFI_DEVICE_PATH_PROTOCOL *Node, UINT32 Port, UINT32 Multiplier) {
  if (DevicePathNodeLength(Node) < sizeof(SATA_DEVICE_PATH)) {
    return FALSE;
  }
  const auto *Sata = reinterpret_cast<const SATA_DEVICE_PATH *>(Node);
  return Sata->HBAPortNumber == Port && Sata->PortMultiplierPortNumber == Multiplier;
}

BOOLEAN NvmeNodeMatches(const EFI_DEVICE_PATH_PROTOCOL *Node, UINT32 NamespaceId, UINT32) {
  if (DevicePathNodeLength(Node) < sizeof(NVME_NAMESPACE_DEVICE_PATH)) {
    return FALSE;
  }
  return reinterpret_cast<const NVME_NAMESPACE_DEVICE_PATH *>(Node)->NamespaceId == NamespaceId;
}

struct DiskSearch {
  PciLocation Controller;
  const EFI_GUID *Interface;  // the disk-information interface of the bus
  UINT8 NodeSubType;          // the disk's messaging node
  DISK_NODE_MATCH Matches;
  UINT32 First;
  UINT32 Second;
};

// The first disk-information handle of the search's bus whose path leads to
// the controller and whose disk node matches.
EFI_STATUS FindDiskPath(const DiskSearch &Search, EFI_DEVICE_PATH_PROTOCOL **Path) {
  *Path = NULL;
  EFI_DEVICE_PATH_PROTOCOL *DiskPath = NULL;
  EFI_STATUS Status;
  EFI_HANDLE Found = FindHandle(
      &gEfiDiskInfoProtocolGuid,
      [&](EFI_HANDLE Handle) -> BOOLEAN {
        auto *DiskInfo = HandleInterface<EFI_DISK_INFO_PROTOCOL>(Handle, &gEfiDiskInfoProtocolGuid);
        if (DiskInfo == NULL || !CompareGuid(&DiskInfo->Interface, Search.Interface)) {
          return FALSE;
        }
        DiskPath = DevicePathFromHandle(Handle);
        if (DiskPath == NULL) {
          return FALSE;
        }
        EFI_HANDLE Controller = DeviceOnPath(&gEfiPciIoProtocolGuid, DiskPath);
        if (Controller == NULL || !HasLocation(Controller, Search.Controller)) {
          return FALSE;
        }
        const EFI_DEVICE_PATH_PROTOCOL *Node = FindDevicePathNode(DiskPath, MESSAGING_DEVICE_PATH, Search.NodeSubType);
        return Node != NULL && Search.Matches(Node, Search.First, Search.Second);
      },
      &Status);
  return Found != NULL ? CopyPath(DiskPath, Path) : NothingFound(Status);
}

}  // namespace

EFI_STATUS FindSataDiskPath(UINT32 Bus, UINT32 Device, UINT32 Function, UINT32 Port, UINT32 Multiplier,
                            EFI_DEVICE_PATH_PROTOCOL **Path) {
  return FindDiskPath(
      {{Bus, Device, Function}, &gEfiDiskInfoAhciInterfaceGuid, MSG_SATA_DP, SataNodeMatches, Port, Multiplier}, Path);
}

EFI_STATUS FindNvmeNamespacePath(UINT32 Bus, UINT32 Device, UINT32 Function, UINT32 NamespaceId,
                                 EFI_DEVICE_PATH_PROTOCOL **Path) {
  return FindDiskPath({{Bus, Device, Function}, &gEfiDiskInfoNvmeInterfaceGuid, MSG_NVME_NAMESPACE_DP,
                       NvmeNodeMatches, NamespaceId, 0},
                      Path);
}

EFI_STATUS FindPciDevicePath(UINT32 Bus, UINT32 Device, UINT32 Function, EFI_DEVICE_PATH_PROTOCOL **Path) {
  *Path = NULL;
  EFI_STATUS Status;
  EFI_HANDLE Found = FindHandle(
      &gEfiPciIoProtocolGuid,
      [&](EFI_HANDLE Handle) {
        return HasLocation(Handle, {Bus, Device, Function});
      },
      &Status);
  if (Found == NULL) {
    return NothingFound(Status);
  }
  EFI_DEVICE_PATH_PROTOCOL *ControllerPath = DevicePathFromHandle(Found);
  return ControllerPath != NULL ? CopyPath(ControllerPath, Path) : EFI_NOT_FOUND;
}
