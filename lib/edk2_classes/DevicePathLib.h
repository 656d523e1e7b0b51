// The device-path library with EDK II's names and signatures (UEFI 2.10,
// chapter 10 for the node layouts, section 10.6 for the text notation).
//
// Paths from memory the image itself trusts (protocol interfaces, paths this
// library built) are walked unbounded, as EDK II does. A path that comes from
// outside data (a variable, a load option, a file) must first pass
// IsDevicePathValid with the size of the buffer that holds it.
#pragma once

#include "DevicePath.h"
#include "Protocol/DevicePath.h"
#include "Uefi.h"

// ---- Nodes --------------------------------------------------------------------

UINT8 DevicePathType(const VOID *Node);
UINT8 DevicePathSubType(const VOID *Node);
UINTN DevicePathNodeLength(const VOID *Node);
EFI_DEVICE_PATH_PROTOCOL *NextDevicePathNode(const VOID *Node);
// Any end node (end of an instance or of the whole path).
BOOLEAN IsDevicePathEndType(const VOID *Node);
// The end-entire node.
BOOLEAN IsDevicePathEnd(const VOID *Node);
BOOLEAN IsDevicePathEndInstance(const VOID *Node);
// Writes the 16-bit length; returns 0 and writes nothing when Length is below
// the header size or does not fit in 16 bits.
UINT16 SetDevicePathNodeLength(VOID *Node, UINTN Length);
VOID SetDevicePathEndNode(VOID *Node);

// A pool node of NodeLength bytes (zero-filled after the header); NULL when
// NodeLength is below the header size.
EFI_DEVICE_PATH_PROTOCOL *CreateDeviceNode(UINT8 NodeType, UINT8 NodeSubType, UINT16 NodeLength);

// ---- Whole paths ----------------------------------------------------------------

// TRUE when DevicePath is a well-formed path that lies within MaxSize bytes:
// every node is at least a header long, the nodes and the closing end-entire
// node (exactly four bytes) fit in MaxSize, and every file-path node holds a
// NUL-terminated name. MaxSize 0 means no bound (trusted memory only).
BOOLEAN IsDevicePathValid(const EFI_DEVICE_PATH_PROTOCOL *DevicePath, UINTN MaxSize);

// Bytes of the path including its end node; 0 for NULL or an invalid path.
UINTN GetDevicePathSize(const EFI_DEVICE_PATH_PROTOCOL *DevicePath);
EFI_DEVICE_PATH_PROTOCOL *DuplicateDevicePath(const EFI_DEVICE_PATH_PROTOCOL *DevicePath);

// All of these return a new pool path, or NULL when an argument is invalid or
// memory runs out. A NULL path counts as the empty path where EDK II does so.
EFI_DEVICE_PATH_PROTOCOL *AppendDevicePath(const EFI_DEVICE_PATH_PROTOCOL *FirstDevicePath,
                                           const EFI_DEVICE_PATH_PROTOCOL *SecondDevicePath);
EFI_DEVICE_PATH_PROTOCOL *AppendDevicePathNode(const EFI_DEVICE_PATH_PROTOCOL *DevicePath,
                                               const EFI_DEVICE_PATH_PROTOCOL *DevicePathNode);
EFI_DEVICE_PATH_PROTOCOL *AppendDevicePathInstance(const EFI_DEVICE_PATH_PROTOCOL *DevicePath,
                                                   const EFI_DEVICE_PATH_PROTOCOL *DevicePathInstance);

// Returns a pool copy of the first instance of *DevicePath (closed by an
// end-entire node), stores its size (end node included) in *Size and moves
// *DevicePath to the next instance, or to NULL after the last one.
EFI_DEVICE_PATH_PROTOCOL *GetNextDevicePathInstance(EFI_DEVICE_PATH_PROTOCOL **DevicePath, UINTN *Size);
BOOLEAN IsDevicePathMultiInstance(const EFI_DEVICE_PATH_PROTOCOL *DevicePath);

// ---- Paths of handles -------------------------------------------------------------

// The handle's device path interface (not a copy), or NULL.
EFI_DEVICE_PATH_PROTOCOL *DevicePathFromHandle(EFI_HANDLE Handle);
// A pool path of Device's path (when Device is not NULL) followed by a
// file-path node holding FileName.
EFI_DEVICE_PATH_PROTOCOL *FileDevicePath(EFI_HANDLE Device, const CHAR16 *FileName);

// ---- Text ---------------------------------------------------------------------------

// The text notation of UEFI 2.10, section 10.6, as a pool string; NULL for a
// NULL or malformed path. Instances are separated by ',', nodes by '/'.
// DisplayOnly selects the shorter forms (Ata, CDROM, IPv4, IPv6, BBS);
// AllowShortcuts the class names of UsbClass nodes (UsbHID(...), ...). Nodes
// without a named form print as Path(type,subtype,hex data).
CHAR16 *ConvertDevicePathToText(const EFI_DEVICE_PATH_PROTOCOL *DevicePath, BOOLEAN DisplayOnly,
                                BOOLEAN AllowShortcuts);
CHAR16 *ConvertDeviceNodeToText(const EFI_DEVICE_PATH_PROTOCOL *DeviceNode, BOOLEAN DisplayOnly,
                                BOOLEAN AllowShortcuts);
