/*
 * Builds, measures, splits and joins UEFI device paths, which are packed runs of variable-length
 * nodes closed by an end-entire node. The small accessors decode one node header and trust it. The
 * functions that take whole paths first run them through IsDevicePathValid, mostly by way of
 * GetDevicePathSize, where a size of 0 means missing or malformed. Only after that do they walk or
 * copy. Results that are paths or nodes are new pool blocks, so the inputs stay unchanged and the
 * caller frees what it gets.
 */
#include "BaseMemoryLib.h"
#include "DevicePathLib.h"
#include "MemoryAllocationLib.h"
#include "SafeMath.h"

namespace {

// The empty path: a lone end-entire node.
constexpr EFI_DEVICE_PATH_PROTOCOL kEndDevicePath = {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE,
                                                     {END_DEVICE_PATH_LENGTH, 0}};

const UINT8 *Bytes(const VOID *Node) { return static_cast<const UINT8 *>(Node); }

}  // namespace

UINT8 DevicePathType(const VOID *Node) { return static_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Node)->Type; }

UINT8 DevicePathSubType(const VOID *Node) { return static_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Node)->SubType; }

// The length is stored low byte first and joined from single bytes, so the node needs no
// alignment: 0x2C, 0x01 gives 0x012C, or 300. It counts the header too.
UINTN DevicePathNodeLength(const VOID *Node) {
  auto *H = static_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Node);
  return (UINTN)H->Length[0] | ((UINTN)H->Length[1] << 8);
}

// Trusts the stored length. A length of 0 would return the same node and make a walk endless, so
// validate the path before looping with this.
EFI_DEVICE_PATH_PROTOCOL *NextDevicePathNode(const VOID *Node) {
  return (EFI_DEVICE_PATH_PROTOCOL *)(Bytes(Node) + DevicePathNodeLength(Node));
}

BOOLEAN IsDevicePathEndType(const VOID *Node) { return DevicePathType(Node) == END_DEVICE_PATH_TYPE; }

BOOLEAN IsDevicePathEnd(const VOID *Node) {
  return IsDevicePathEndType(Node) && DevicePathSubType(Node) == END_ENTIRE_DEVICE_PATH_SUBTYPE;
}

BOOLEAN IsDevicePathEndInstance(const VOID *Node) {
  return IsDevicePathEndType(Node) && DevicePathSubType(Node) == END_INSTANCE_DEVICE_PATH_SUBTYPE;
}

// Returns the length stored, or 0 with the node untouched when it is shorter than the 4-byte
// header or does not fit in 16 bits.
UINT16 SetDevicePathNodeLength(VOID *Node, UINTN Length) {
  if (Length < sizeof(EFI_DEVICE_PATH_PROTOCOL) || Length > MAX_UINT16) {
    return 0;
  }
  auto *H = static_cast<EFI_DEVICE_PATH_PROTOCOL *>(Node);
  H->Length[0] = (UINT8)Length;
  H->Length[1] = (UINT8)(Length >> 8);
  return (UINT16)Length;
}

VOID SetDevicePathEndNode(VOID *Node) { CopyMem(Node, &kEndDevicePath, sizeof(kEndDevicePath)); }

EFI_DEVICE_PATH_PROTOCOL *CreateDeviceNode(UINT8 NodeType, UINT8 NodeSubType, UINT16 NodeLength) {
  if (NodeLength < sizeof(EFI_DEVICE_PATH_PROTOCOL)) {
    return NULL;
  }
  auto *Node = static_cast<EFI_DEVICE_PATH_PROTOCOL *>(AllocateZeroPool(NodeLength));
  if (Node != NULL) {
    Node->Type = NodeType;
    Node->SubType = NodeSubType;
    // Cannot fail here: the length was checked against the header size above, and a UINT16 never
    // exceeds the maximum.
    SetDevicePathNodeLength(Node, NodeLength);
  }
  return Node;
}

BOOLEAN IsDevicePathValid(const EFI_DEVICE_PATH_PROTOCOL *DevicePath, UINTN MaxSize) {
  if (DevicePath == NULL) {
    return FALSE;
  }
  // A MaxSize of 0 means no limit is known; the walk then ends only at an end-entire node or a bad
  // one.
  if (MaxSize == 0) {
    MaxSize = MAX_UINTN;
  }
  // Also keeps the subtraction in the loop from wrapping below zero.
  if (MaxSize < END_DEVICE_PATH_LENGTH) {
    return FALSE;
  }
  // Size counts the bytes of the nodes before the current one; the current
  // node's header is known to lie inside MaxSize before it is read.
  UINTN Size = 0;
  const EFI_DEVICE_PATH_PROTOCOL *Node = DevicePath;
  while (!IsDevicePathEnd(Node)) {
    UINTN NodeLength = DevicePathNodeLength(Node);
    if (NodeLength < sizeof(EFI_DEVICE_PATH_PROTOCOL)) {
      return FALSE;
    }
    // Room for an end node must remain after each node, so the next header can be read. With
    // MaxSize 20, a first node of 16 bytes passes (16 <= 20 - 4), while one of 17 is refused.
    if (!SafeAdd(Size, NodeLength, &Size) || Size > MaxSize - END_DEVICE_PATH_LENGTH) {
      return FALSE;
    }
    if (DevicePathType(Node) == MEDIA_DEVICE_PATH && DevicePathSubType(Node) == MEDIA_FILEPATH_DP) {
      // The name must end inside the node.
      const UINT8 *Last = Bytes(Node) + NodeLength - sizeof(CHAR16);
      // The length test comes first, so the last two bytes are read only when the node holds at
      // least one character. They are compared singly because the node may be unaligned.
      if (NodeLength < SIZE_OF_FILEPATH_DEVICE_PATH + sizeof(CHAR16) || Last[0] != 0 || Last[1] != 0) {
        return FALSE;
      }
    }
    Node = NextDevicePathNode(Node);
  }
  // The size calculations add END_DEVICE_PATH_LENGTH for the end node, so one that claims another
  // length is refused.
  return DevicePathNodeLength(Node) == END_DEVICE_PATH_LENGTH;
}

// Counts every instance and the end node: a 12-byte node and its end give 16. The smallest valid
// path gives 4, which leaves 0 free to mean failure.
UINTN GetDevicePathSize(const EFI_DEVICE_PATH_PROTOCOL *DevicePath) {
  if (!IsDevicePathValid(DevicePath, 0)) {
    return 0;
  }
  const EFI_DEVICE_PATH_PROTOCOL *Node = DevicePath;
  while (!IsDevicePathEnd(Node)) {
    Node = NextDevicePathNode(Node);
  }
  return (UINTN)(Bytes(Node) - Bytes(DevicePath)) + END_DEVICE_PATH_LENGTH;
}

EFI_DEVICE_PATH_PROTOCOL *DuplicateDevicePath(const EFI_DEVICE_PATH_PROTOCOL *DevicePath) {
  UINTN Size = GetDevicePathSize(DevicePath);
  if (Size == 0) {
    return NULL;
  }
  return static_cast<EFI_DEVICE_PATH_PROTOCOL *>(AllocateCopyPool(Size, DevicePath));
}

EFI_DEVICE_PATH_PROTOCOL *AppendDevicePath(const EFI_DEVICE_PATH_PROTOCOL *FirstDevicePath,
                                           const EFI_DEVICE_PATH_PROTOCOL *SecondDevicePath) {
  if (FirstDevicePath == NULL) {
    return DuplicateDevicePath(SecondDevicePath != NULL ? SecondDevicePath : &kEndDevicePath);
  }
  if (SecondDevicePath == NULL) {
    return DuplicateDevicePath(FirstDevicePath);
  }
  // One end node is dropped in the join: sizes 16 and 24 give 12 + 24 = 36.
  UINTN Size1 = GetDevicePathSize(FirstDevicePath);
  UINTN Size2 = GetDevicePathSize(SecondDevicePath);
  UINTN Size;
  if (Size1 == 0 || Size2 == 0 || !SafeAdd(Size1 - END_DEVICE_PATH_LENGTH, Size2, &Size)) {
    return NULL;
  }
  auto *New = static_cast<UINT8 *>(AllocatePool(Size));
  if (New == NULL) {
    return NULL;
  }
  // The second path replaces the first one's end node.
  CopyMem(New, FirstDevicePath, Size1 - END_DEVICE_PATH_LENGTH);
  CopyMem(New + Size1 - END_DEVICE_PATH_LENGTH, SecondDevicePath, Size2);
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(New);
}

EFI_DEVICE_PATH_PROTOCOL *AppendDevicePathNode(const EFI_DEVICE_PATH_PROTOCOL *DevicePath,
                                               const EFI_DEVICE_PATH_PROTOCOL *DevicePathNode) {
  if (DevicePathNode == NULL) {
    return DuplicateDevicePath(DevicePath != NULL ? DevicePath : &kEndDevicePath);
  }
  UINTN NodeLength = DevicePathNodeLength(DevicePathNode);
  if (NodeLength < sizeof(EFI_DEVICE_PATH_PROTOCOL)) {
    return NULL;
  }
  // Wraps the node as a path of its own so that AppendDevicePath does the checking and joining.
  // The sum cannot overflow, as a node length has only 16 bits.
  auto *Single = static_cast<UINT8 *>(AllocatePool(NodeLength + END_DEVICE_PATH_LENGTH));
  if (Single == NULL) {
    return NULL;
  }
  CopyMem(Single, DevicePathNode, NodeLength);
  SetDevicePathEndNode(Single + NodeLength);
  EFI_DEVICE_PATH_PROTOCOL *New = AppendDevicePath(DevicePath, reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Single));
  // The result is a separate copy, so the temporary path is freed whether or not the append
  // worked.
  FreePool(Single);
  return New;
}

EFI_DEVICE_PATH_PROTOCOL *AppendDevicePathInstance(const EFI_DEVICE_PATH_PROTOCOL *DevicePath,
                                                   const EFI_DEVICE_PATH_PROTOCOL *DevicePathInstance) {
  if (DevicePath == NULL) {
    return DuplicateDevicePath(DevicePathInstance);
  }
  if (DevicePathInstance == NULL) {
    return NULL;
  }
  UINTN SourceSize = GetDevicePathSize(DevicePath);
  UINTN InstanceSize = GetDevicePathSize(DevicePathInstance);
  UINTN Size;
  // Unlike AppendDevicePath, both end nodes are kept, since the first becomes the separator: 16
  // and 20 give 36.
  if (SourceSize == 0 || InstanceSize == 0 || !SafeAdd(SourceSize, InstanceSize, &Size)) {
    return NULL;
  }
  auto *New = static_cast<UINT8 *>(AllocatePool(Size));
  if (New == NULL) {
    return NULL;
  }
  CopyMem(New, DevicePath, SourceSize);
  // The old end-entire node becomes the end of an instance.
  New[SourceSize - END_DEVICE_PATH_LENGTH + 1] = END_INSTANCE_DEVICE_PATH_SUBTYPE;
  CopyMem(New + SourceSize, DevicePathInstance, InstanceSize);
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(New);
}

// Call repeatedly with the same cursor. Each call returns a copy of one instance and moves
// *DevicePath past it, or sets it to NULL after the last. The cursor points into the original
// path, so the caller must keep its own pointer to the start for freeing.
EFI_DEVICE_PATH_PROTOCOL *GetNextDevicePathInstance(EFI_DEVICE_PATH_PROTOCOL **DevicePath, UINTN *Size) {
  if (Size != NULL) {
    *Size = 0;
  }
  if (DevicePath == NULL || *DevicePath == NULL || Size == NULL) {
    return NULL;
  }
  if (!IsDevicePathValid(*DevicePath, 0)) {
    // Nothing more can be walked safely; end the caller's loop.
    *DevicePath = NULL;
    return NULL;
  }
  const EFI_DEVICE_PATH_PROTOCOL *Node = *DevicePath;
  // Stops at either kind of end node, whereas the size and validity walks pass over instance ends.
  while (!IsDevicePathEndType(Node)) {
    Node = NextDevicePathNode(Node);
  }
  UINTN InstanceSize = (UINTN)(Bytes(Node) - Bytes(*DevicePath)) + END_DEVICE_PATH_LENGTH;
  auto *Instance = static_cast<UINT8 *>(AllocateCopyPool(InstanceSize, *DevicePath));
  *DevicePath = IsDevicePathEnd(Node) ? NULL : NextDevicePathNode(Node);
  if (Instance == NULL) {
    return NULL;
  }
  // The copy may close with an end-instance node; rewriting it as end-entire makes the instance a
  // complete path.
  SetDevicePathEndNode(Instance + InstanceSize - END_DEVICE_PATH_LENGTH);
  *Size = InstanceSize;
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Instance);
}

BOOLEAN IsDevicePathMultiInstance(const EFI_DEVICE_PATH_PROTOCOL *DevicePath) {
  if (!IsDevicePathValid(DevicePath, 0)) {
    return FALSE;
  }
  for (const EFI_DEVICE_PATH_PROTOCOL *Node = DevicePath; !IsDevicePathEnd(Node); Node = NextDevicePathNode(Node)) {
    if (IsDevicePathEndInstance(Node)) {
      return TRUE;
    }
  }
  return FALSE;
}
