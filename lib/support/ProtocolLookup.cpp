#include "ProtocolLookup.h"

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
  VOID *Interface;
  LocateInterfaceWithStatus(Protocol, &Interface);
  return Interface;
}

BOOLEAN HasProtocol(EFI_GUID *Protocol) {
  VOID *Interface = NULL;
  return !EFI_ERROR(gBS->LocateProtocol(Protocol, NULL, &Interface));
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
  VOID *Interface = NULL;
  return !EFI_ERROR(gBS->HandleProtocol(Handle, Protocol, &Interface));
}

VOID *LocateInterfaceOnPath(EFI_GUID *Protocol, EFI_DEVICE_PATH_PROTOCOL **Path, EFI_HANDLE *Handle) {
  EFI_DEVICE_PATH_PROTOCOL *Rest = *Path;
  EFI_HANDLE Device = NULL;
  if (EFI_ERROR(gBS->LocateDevicePath(Protocol, &Rest, &Device))) {
    return NULL;
  }
  VOID *Interface = HandleInterface(Device, Protocol);
  if (Interface != NULL) {
    *Path = Rest;
    if (Handle != NULL) {
      *Handle = Device;
    }
  }
  return Interface;
}
