/*
 * Looks up the device path of a handle and builds paths that end in a file name. The file node
 * gets its own end node in the same buffer, so it is already a complete path that can be returned
 * or appended.
 */
#include "BaseLib.h"
#include "BaseMemoryLib.h"
#include "DevicePathLib.h"
#include "MemoryAllocationLib.h"
#include "ProtocolLookup.h"
#include "UefiBootServicesTableLib.h"

EFI_DEVICE_PATH_PROTOCOL *DevicePathFromHandle(EFI_HANDLE Handle) {
  if (gBS == NULL || Handle == NULL) {
    return NULL;
  }
  return HandleInterface<EFI_DEVICE_PATH_PROTOCOL>(Handle, &gEfiDevicePathProtocolGuid);
}

EFI_DEVICE_PATH_PROTOCOL *FileDevicePath(EFI_HANDLE Device, const CHAR16 *FileName) {
  if (FileName == NULL) {
    return NULL;
  }
  UINTN NameSize = StrSize(FileName);
  // For u"a.efi" this is 4 header bytes plus 12 name bytes; the end node is allocated on top.
  UINTN NodeLength = SIZE_OF_FILEPATH_DEVICE_PATH + NameSize;
  // A name too long for the 16-bit node length cannot be expressed.
  if (NodeLength > MAX_UINT16) {
    return NULL;
  }
  auto *File = static_cast<UINT8 *>(AllocatePool(NodeLength + END_DEVICE_PATH_LENGTH));
  if (File == NULL) {
    return NULL;
  }
  auto *Node = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(File);
  Node->Type = MEDIA_DEVICE_PATH;
  Node->SubType = MEDIA_FILEPATH_DP;
  SetDevicePathNodeLength(Node, NodeLength);
  CopyMem(File + SIZE_OF_FILEPATH_DEVICE_PATH, FileName, NameSize);
  SetDevicePathEndNode(File + NodeLength);
  if (Device == NULL) {
    return Node;
  }
  EFI_DEVICE_PATH_PROTOCOL *Full = AppendDevicePath(DevicePathFromHandle(Device), Node);
  // The appended path is a new allocation, so File is released whether or not that succeeded.
  FreePool(File);
  return Full;
}
