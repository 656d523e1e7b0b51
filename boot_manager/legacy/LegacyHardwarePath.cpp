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

// The handles carrying Protocol; none is EFI_NOT_FOUND, as is any other
// failure of the search but a lack of pool.
EFI_STATUS HandlesWith(EFI_GUID *Protocol, PoolPtr<EFI_HANDLE> *Handles, UINTN *Count) {
  *Count = 0;
  EFI_STATUS Status = gBS->LocateHandleBuffer(ByProtocol, Protocol, NULL, Count, Handles->out());
  if (EFI_ERROR(Status)) {
    *Count = 0;
    return Status == EFI_OUT_OF_RESOURCES ? Status : EFI_NOT_FOUND;
  }
  return EFI_SUCCESS;
}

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
  PoolPtr<EFI_HANDLE> Handles;
  UINTN Count;
  EFI_STATUS Status = HandlesWith(&gEfiDiskInfoProtocolGuid, &Handles, &Count);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  for (UINTN Index = 0; Index < Count; Index++) {
    auto *DiskInfo = HandleInterface<EFI_DISK_INFO_PROTOCOL>(Handles[Index], &gEfiDiskInfoProtocolGuid);
    if (DiskInfo == NULL || !CompareGuid(&DiskInfo->Interface, Search.Interface)) {
      continue;
    }
    EFI_DEVICE_PATH_PROTOCOL *DiskPath = DevicePathFromHandle(Handles[Index]);
    if (DiskPath == NULL) {
      continue;
    }
    EFI_DEVICE_PATH_PROTOCOL *Remaining = DiskPath;
    EFI_HANDLE Controller;
    if (EFI_ERROR(gBS->LocateDevicePath(&gEfiPciIoProtocolGuid, &Remaining, &Controller)) ||
        !HasLocation(Controller, Search.Controller)) {
      continue;
    }
    const EFI_DEVICE_PATH_PROTOCOL *Node = FindDevicePathNode(DiskPath, MESSAGING_DEVICE_PATH, Search.NodeSubType);
    if (Node != NULL && Search.Matches(Node, Search.First, Search.Second)) {
      return CopyPath(DiskPath, Path);
    }
  }
  return EFI_NOT_FOUND;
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
  PoolPtr<EFI_HANDLE> Handles;
  UINTN Count;
  EFI_STATUS Status = HandlesWith(&gEfiPciIoProtocolGuid, &Handles, &Count);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  for (UINTN Index = 0; Index < Count; Index++) {
    if (HasLocation(Handles[Index], {Bus, Device, Function})) {
      EFI_DEVICE_PATH_PROTOCOL *ControllerPath = DevicePathFromHandle(Handles[Index]);
      return ControllerPath != NULL ? CopyPath(ControllerPath, Path) : EFI_NOT_FOUND;
    }
  }
  return EFI_NOT_FOUND;
}
