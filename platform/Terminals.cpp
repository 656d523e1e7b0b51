/*
 * Tells terminals from other text outputs by the last node of their device path. FindTerminals
 * collects the handles that carry the text output protocol and keeps those where TerminalTypeNode
 * recognizes the type GUID.
 */
#include "Terminals.h"

#include "BaseMemoryLib.h"
#include "DevicePathLib.h"
#include "PoolPtr.h"
#include "Protocol/SimpleTextOut.h"
#include "UefiBootServicesTableLib.h"

namespace {

BOOLEAN IsTerminalType(const EFI_GUID *Guid) {
  const EFI_GUID *Types[] = {&gEfiPcAnsiGuid, &gEfiVT100Guid, &gEfiVT100PlusGuid, &gEfiVTUTF8Guid};
  for (const EFI_GUID *Type : Types) {
    if (CompareGuid(Guid, Type)) {
      return TRUE;
    }
  }
  return FALSE;
}

}  // namespace

const VENDOR_DEVICE_PATH *TerminalTypeNode(const EFI_DEVICE_PATH_PROTOCOL *Path) {
  if (Path == NULL) {
    return NULL;
  }
  const EFI_DEVICE_PATH_PROTOCOL *Last = NULL;
  for (const EFI_DEVICE_PATH_PROTOCOL *Node = Path; !IsDevicePathEndType(Node); Node = NextDevicePathNode(Node)) {
    Last = Node;
  }
  // Last is NULL when the path holds only its end node. The length test ensures that the GUID read
  // below lies inside the node.
  if (Last == NULL || DevicePathType(Last) != MESSAGING_DEVICE_PATH || DevicePathSubType(Last) != MSG_VENDOR_DP ||
      DevicePathNodeLength(Last) < sizeof(VENDOR_DEVICE_PATH)) {
    return NULL;
  }
  const auto *Vendor = reinterpret_cast<const VENDOR_DEVICE_PATH *>(Last);
  EFI_GUID Type;
  // Path nodes are packed and may be unaligned, so the GUID is copied out before comparing.
  CopyMem(&Type, &Vendor->Guid, sizeof(Type));
  return IsTerminalType(&Type) ? Vendor : NULL;
}

UINTN FindTerminals(EFI_HANDLE *Handles, UINTN Capacity) {
  PoolPtr<EFI_HANDLE> All;
  UINTN Count = 0;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &gEfiSimpleTextOutProtocolGuid, NULL, &Count, All.out()))) {
    return 0;
  }
  UINTN Found = 0;
  // Terminals beyond Capacity are left out without an error.
  for (UINTN Index = 0; Index < Count && Found < Capacity; Index++) {
    if (TerminalTypeNode(DevicePathFromHandle(All[Index])) != NULL) {
      Handles[Found++] = All[Index];
    }
  }
  return Found;
}
