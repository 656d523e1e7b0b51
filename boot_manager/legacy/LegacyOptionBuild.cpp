// The legacy option of one BBS entry.
#include "BaseMemoryLib.h"
#include "DevicePathLib.h"
#include "MemoryAllocationLib.h"
#include "PoolPtr.h"
#include "legacy/BbsTable.h"
#include "options/BbsOption.h"
#include "legacy/LegacyHardwarePath.h"
#include "legacy/LegacyOptions.h"

namespace {

constexpr UINT16 kNvmeClass = 0x01;     // mass storage
constexpr UINT16 kNvmeSubClass = 0x08;  // non-volatile memory controller

// The BBS node (type 5, subtype 1) of Text, closed by an end node: the entry's
// device type and status flags and the text in ASCII (the low byte of each
// character, which gives the legacy string's bytes back).
EFI_DEVICE_PATH_PROTOCOL *BuildBbsNodePath(const BBS_TABLE *Entry, const CHAR16 *Text) {
  UINTN TextLength = 0;
  while (Text[TextLength] != 0) {
    TextLength++;
  }
  UINTN NodeLength = offsetof(BBS_BBS_DEVICE_PATH, String) + TextLength + 1;
  auto *Node = (UINT8 *)AllocateZeroPool(NodeLength + END_DEVICE_PATH_LENGTH);
  if (Node == NULL) {
    return NULL;
  }
  Node[0] = BBS_DEVICE_PATH;
  Node[1] = BBS_BBS_DP;
  SetDevicePathNodeLength(Node, NodeLength);
  UINT16 DeviceType = Entry->DeviceType;
  CopyMem(Node + offsetof(BBS_BBS_DEVICE_PATH, DeviceType), &DeviceType, sizeof(DeviceType));
  CopyMem(Node + offsetof(BBS_BBS_DEVICE_PATH, StatusFlag), (const UINT8 *)Entry + offsetof(BBS_TABLE, StatusFlags),
          sizeof(UINT16));
  for (UINTN Index = 0; Index < TextLength; Index++) {
    Node[offsetof(BBS_BBS_DEVICE_PATH, String) + Index] = (UINT8)Text[Index];
  }
  SetDevicePathEndNode(Node + NodeLength);
  return (EFI_DEVICE_PATH_PROTOCOL *)Node;
}

EFI_STATUS Extend(const EFI_DEVICE_PATH_PROTOCOL *Path, const EFI_DEVICE_PATH_PROTOCOL *Node,
                  EFI_DEVICE_PATH_PROTOCOL **Extended) {
  *Extended = AppendDevicePathNode(Path, Node);
  return *Extended != NULL ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
}

// The PCI controller's path, extended for the devices behind it: the USB
// devices get a USB node that names no port, the add-in network devices an
// IPv4 node with no addresses (the legacy boot agent chooses them).
EFI_STATUS ControllerPath(const BBS_TABLE *Entry, UINT16 BbsIndex, EFI_DEVICE_PATH_PROTOCOL **Path) {
  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> Pci;
  EFI_STATUS Status = FindPciDevicePath(Entry->Bus, Entry->Device, Entry->Function, Pci.out());
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (BbsIndexIn(BbsIndex, BBS_INDEX_FIRST_USB_PORT, BBS_INDEX_LAST_USB)) {
    USB_DEVICE_PATH Usb{};
    Usb.Header.Type = MESSAGING_DEVICE_PATH;
    Usb.Header.SubType = MSG_USB_DP;
    SetDevicePathNodeLength(&Usb, sizeof(Usb));
    Usb.ParentPortNumber = 0xFF;
    Usb.InterfaceNumber = 0xFF;
    return Extend(Pci.get(), &Usb.Header, Path);
  }
  if (BbsIndexIn(BbsIndex, BBS_INDEX_FIRST_ADD_IN, BBS_INDEX_LAST_ADD_IN) && Entry->DeviceType == BBS_EMBED_NETWORK) {
    IPv4_DEVICE_PATH Ipv4{};
    Ipv4.Header.Type = MESSAGING_DEVICE_PATH;
    Ipv4.Header.SubType = MSG_IPv4_DP;
    SetDevicePathNodeLength(&Ipv4, sizeof(Ipv4));
    return Extend(Pci.get(), &Ipv4.Header, Path);
  }
  *Path = Pci.release();
  return EFI_SUCCESS;
}

// The first rule that applies decides; a disk whose own path is not found
// gets no option (the controller's path would name every disk on it).
EFI_STATUS HardwarePath(const BBS_TABLE *Entry, UINT16 BbsIndex, EFI_DEVICE_PATH_PROTOCOL **Path) {
  UINT32 Ibv1 = Entry->IBV1;
  if ((Ibv1 & BBS_IBV1_SATA_PORT) != 0 && BbsIndex <= BBS_INDEX_LAST_ONBOARD) {
    return FindSataDiskPath(Entry->Bus, Entry->Device, Entry->Function, Ibv1 & ~BBS_IBV1_SATA_PORT, Entry->IBV2,
                            Path);
  }
  if (Entry->Class == kNvmeClass && Entry->SubClass == kNvmeSubClass && BbsIndex <= BBS_INDEX_LAST_ONBOARD) {
    return FindNvmeNamespacePath(Entry->Bus, Entry->Device, Entry->Function, Entry->IBV2, Path);
  }
  return ControllerPath(Entry, BbsIndex, Path);
}

}  // namespace

EFI_STATUS BuildLegacyBootOption(BootOptionEntry *Option, const BBS_TABLE *Entry, UINT16 BbsIndex) {
  if (Option == NULL || Entry == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  CHAR16 Text[LEGACY_OPTION_DESCRIPTION_LENGTH + 1];
  GetBbsDescription(Entry, LEGACY_OPTION_DESCRIPTION_SIZE, Text);
  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> BbsNode(BuildBbsNodePath(Entry, Text));
  if (!BbsNode) {
    return EFI_OUT_OF_RESOURCES;
  }
  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> Hardware;
  EFI_STATUS Status = HardwarePath(Entry, BbsIndex, Hardware.out());
  if (EFI_ERROR(Status)) {
    return Status == EFI_OUT_OF_RESOURCES ? Status : EFI_INVALID_PARAMETER;
  }
  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> FilePath(AppendDevicePath(BbsNode.get(), Hardware.get()));
  if (!FilePath) {
    return EFI_OUT_OF_RESOURCES;
  }
  LoadOptionTrailer Trailer{};
  Trailer.VendorFlags = Entry->DeviceType == BBS_CDROM ? VENDOR_DEVICE_CLASS_REMOVABLE : VENDOR_DEVICE_CLASS_FIXED;
  return InitializeBootOptionEntry(Option, OPTION_NUMBER_UNASSIGNED, OptionTypeBoot, LOAD_OPTION_ACTIVE, Text,
                                   FilePath.get(), (const UINT8 *)&BbsIndex, sizeof(BbsIndex), &Trailer);
}
