/*
 * Wraps the boot services' protocol searches so that callers get an interface, a handle or NULL
 * instead of repeating status tests. The WithStatus forms do the work for the plain interface
 * lookups, turning a successful answer with a NULL interface into EFI_NOT_FOUND, while the Has
 * forms look at the service's status alone.
 */
#include "ProtocolLookup.h"

#include "MemoryAllocationLib.h"
#include "UefiBootServicesTableLib.h"

EFI_STATUS LocateInterfaceWithStatus(EFI_GUID *Protocol, VOID **Interface) {
  VOID *Found = NULL;
  EFI_STATUS Status = gBS->LocateProtocol(Protocol, NULL, &Found);
  if (!EFI_ERROR(Status) && Found == NULL) {
    Status = EFI_NOT_FOUND;
  }
  *Interface = EFI_ERROR(Status) ? NULL : Found;
  return Status;
}

VOID *LocateInterface(EFI_GUID *Protocol) {
  // Needs no initial value, since the call below stores to it on success and failure alike.
  VOID *Interface;
  LocateInterfaceWithStatus(Protocol, &Interface);
  return Interface;
}

BOOLEAN HasProtocol(EFI_GUID *Protocol) {
  VOID *Interface = NULL;
  return !EFI_ERROR(gBS->LocateProtocol(Protocol, NULL, &Interface));
}

EFI_STATUS LocateHandlesByProtocol(EFI_GUID *Protocol, UINTN *Count, EFI_HANDLE **Handles) {
  // The NULL search key is fine here: it matters only for searches by register notification.
  return gBS->LocateHandleBuffer(Protocol != NULL ? ByProtocol : AllHandles, Protocol, NULL, Count, Handles);
}

EFI_HANDLE FindHandle(EFI_GUID *Protocol, HANDLE_VISITOR Visit, VOID *Context, EFI_STATUS *Status) {
  EFI_HANDLE *Handles = NULL;
  UINTN Count = 0;
  EFI_HANDLE Found = NULL;
  EFI_STATUS Listed = LocateHandlesByProtocol(Protocol, &Count, &Handles);
  // A failed listing skips the loop, and the first handle taken ends it, so Visit is not called
  // for the handles after it.
  for (UINTN Index = 0; !EFI_ERROR(Listed) && Index < Count && Found == NULL; Index++) {
    if (Visit(Handles[Index], Context)) {
      Found = Handles[Index];
    }
  }
  // Found holds the handle's value, not a pointer into the array, so it stays usable after the
  // array is freed.
  FreePool(Handles);
  if (Status != NULL) {
    *Status = EFI_ERROR(Listed) ? Listed : Found != NULL ? EFI_SUCCESS : EFI_NOT_FOUND;
  }
  return Found;
}

EFI_STATUS HandleInterfaceWithStatus(EFI_HANDLE Handle, EFI_GUID *Protocol, VOID **Interface) {
  VOID *Found = NULL;
  EFI_STATUS Status = gBS->HandleProtocol(Handle, Protocol, &Found);
  if (!EFI_ERROR(Status) && Found == NULL) {
    Status = EFI_NOT_FOUND;
  }
  *Interface = EFI_ERROR(Status) ? NULL : Found;
  return Status;
}

VOID *HandleInterface(EFI_HANDLE Handle, EFI_GUID *Protocol) {
  VOID *Interface;
  HandleInterfaceWithStatus(Handle, Protocol, &Interface);
  return Interface;
}

BOOLEAN HandleHasProtocol(EFI_HANDLE Handle, EFI_GUID *Protocol) {
  // Receives the interface only because the service needs somewhere to store it; its value is
  // ignored, so markers count as present.
  VOID *Interface = NULL;
  return !EFI_ERROR(gBS->HandleProtocol(Handle, Protocol, &Interface));
}

EFI_HANDLE DeviceOnPath(EFI_GUID *Protocol, const EFI_DEVICE_PATH_PROTOCOL *Path) {
  // LocateDevicePath moves the pointer it is given, never the path.
  auto *Rest = const_cast<EFI_DEVICE_PATH_PROTOCOL *>(Path);
  EFI_HANDLE Device = NULL;
  if (Path == NULL || EFI_ERROR(gBS->LocateDevicePath(Protocol, &Rest, &Device))) {
    return NULL;
  }
  return Device;
}

VOID *LocateInterfaceOnPath(EFI_GUID *Protocol, EFI_DEVICE_PATH_PROTOCOL **Path, EFI_HANDLE *Handle) {
  // LocateDevicePath advances the pointer it is given, so it works on a copy and *Path stays put
  // if a later step fails.
  EFI_DEVICE_PATH_PROTOCOL *Rest = *Path;
  EFI_HANDLE Device = NULL;
  if (EFI_ERROR(gBS->LocateDevicePath(Protocol, &Rest, &Device))) {
    return NULL;
  }
  // The device can carry the protocol with a NULL interface; that counts as failure, and neither
  // output is written.
  VOID *Interface = HandleInterface(Device, Protocol);
  if (Interface != NULL) {
    *Path = Rest;
    if (Handle != NULL) {
      *Handle = Device;
    }
  }
  return Interface;
}
