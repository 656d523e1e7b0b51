// The last resort of the descriptions: the kind of device, told by the nodes
// of its path.
#include "enumeration/DeviceDescriptions.h"

#include "BaseMemoryLib.h"
#include "DevicePathLib.h"
#include "Protocol/BlockIo.h"
#include "ProtocolLookup.h"
#include "UefiBootServicesTableLib.h"
#include "enumeration/DescriptionCopy.h"

namespace {

constexpr UINT32 kFloppyHid = 0x06040000;  // PNP0604 and its kin, by the high word of the EISA ID
constexpr UINT32 kHidMask = 0xFFFF0000;
constexpr UINTN kHidOffset = 4;

const CHAR16 *const kFloppy = u"Floppy";
const CHAR16 *const kHardDrive = u"Hard Drive";
const CHAR16 *const kOptical = u"DVD/CDROM";
const CHAR16 *const kRemovableDisk = u"Removable Disk";
const CHAR16 *const kUsb = u"USB Device";
const CHAR16 *const kScsi = u"SCSI Device";
const CHAR16 *const kMisc = u"Misc Device";
const CHAR16 *const kIpv4 = u"IPV4 Network";
const CHAR16 *const kIpv6 = u"IPV6 Network";
const CHAR16 *const kHttp = u"Http";

// TRUE when only logical-unit nodes follow Node before the end.
BOOLEAN LastApartFromUnits(const EFI_DEVICE_PATH_PROTOCOL *Node) {
  for (Node = NextDevicePathNode(Node); !IsDevicePathEndType(Node); Node = NextDevicePathNode(Node)) {
    if (DevicePathType(Node) != MESSAGING_DEVICE_PATH || DevicePathSubType(Node) != MSG_DEVICE_LOGICAL_UNIT_DP) {
      return FALSE;
    }
  }
  return TRUE;
}

const CHAR16 *DiskKind(const EFI_BLOCK_IO_PROTOCOL *BlockIo, const CHAR16 *Removable) {
  if (BlockIo == NULL || BlockIo->Media == NULL) {
    return kMisc;
  }
  return BlockIo->Media->RemovableMedia ? Removable : kHardDrive;
}

// The text of the last node of a messaging path, or NULL to walk on.
const CHAR16 *MessagingKind(UINT8 SubType, const EFI_BLOCK_IO_PROTOCOL *BlockIo) {
  switch (SubType) {
    case MSG_ATAPI_DP:
    case MSG_SATA_DP:
      return DiskKind(BlockIo, kOptical);
    case MSG_SCSI_DP:
      return kScsi;
    case MSG_USB_DP:
      return kUsb;
    case MSG_MAC_ADDR_DP:
    case MSG_VLAN_DP:
    case MSG_NVME_NAMESPACE_DP:
      return kMisc;
    case MSG_IPv4_DP:
      return kIpv4;
    case MSG_IPv6_DP:
      return kIpv6;
    case MSG_URI_DP:
      return kHttp;
    default:
      return NULL;
  }
}

// The first rule that applies, walking from the start of the path.
const CHAR16 *TypeText(const EFI_DEVICE_PATH_PROTOCOL *Path, const EFI_BLOCK_IO_PROTOCOL *BlockIo) {
  for (const EFI_DEVICE_PATH_PROTOCOL *Node = Path; !IsDevicePathEndType(Node); Node = NextDevicePathNode(Node)) {
    UINT8 Type = DevicePathType(Node);
    UINT8 SubType = DevicePathSubType(Node);
    if (Type == HARDWARE_DEVICE_PATH && SubType == HW_CONTROLLER_DP) {
      return DiskKind(BlockIo, kRemovableDisk);
    }
    if (Type == ACPI_DEVICE_PATH && (SubType == ACPI_DP || SubType == ACPI_EXTENDED_DP) &&
        DevicePathNodeLength(Node) >= kHidOffset + sizeof(UINT32)) {
      UINT32 Hid;
      CopyMem(&Hid, (const UINT8 *)Node + kHidOffset, sizeof(Hid));
      if ((Hid & kHidMask) == kFloppyHid) {
        return kFloppy;
      }
    }
    if (Type == MESSAGING_DEVICE_PATH && LastApartFromUnits(Node)) {
      const CHAR16 *Text = MessagingKind(SubType, BlockIo);
      if (Text != NULL) {
        return Text;
      }
    }
  }
  return kMisc;
}

}  // namespace

EFI_STATUS DescribeByType(EFI_HANDLE Handle, CHAR16 **Description) {
  *Description = NULL;
  EFI_DEVICE_PATH_PROTOCOL *Path = DevicePathFromHandle(Handle);
  if (!IsDevicePathValid(Path, 0)) {
    return EFI_NOT_FOUND;
  }
  return CopyDescription(TypeText(Path, HandleInterface<EFI_BLOCK_IO_PROTOCOL>(Handle, &gEfiBlockIoProtocolGuid)),
                         Description);
}
