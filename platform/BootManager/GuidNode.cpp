#include "BootManager.h"
#include "DevicePathLib.h"

EFI_DEVICE_PATH_PROTOCOL *AppendGuidNode(EFI_HANDLE Handle, UINT8 Type, UINT8 SubType, const EFI_GUID *Guid) {
  // A firmware-file node and a vendor node are both a header and a GUID.
  static_assert(sizeof(MEDIA_FW_VOL_FILEPATH_DEVICE_PATH) == sizeof(VENDOR_DEVICE_PATH));
  VENDOR_DEVICE_PATH Node = {};
  Node.Header.Type = Type;
  Node.Header.SubType = SubType;
  SetDevicePathNodeLength(&Node.Header, sizeof(Node));
  Node.Guid = *Guid;
  return AppendDevicePathNode(DevicePathFromHandle(Handle), &Node.Header);
}
