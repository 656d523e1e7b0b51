// Protocol interfaces that Tarvik asks for at each use. Another component
// owns them; a protocol that is installed with a NULL interface is as good as
// absent to a caller that needs its table.
#pragma once

#include "UefiBootServicesTableLib.h"

// The first instance of Protocol, or NULL when there is none or its
// interface is NULL.
template <class T> T *LocateProtocolInterface(EFI_GUID *Protocol) {
  VOID *Interface = NULL;
  if (EFI_ERROR(gBS->LocateProtocol(Protocol, NULL, &Interface))) {
    return NULL;
  }
  return static_cast<T *>(Interface);
}

// The same with LocateProtocol's status, for callers that pass it on; an
// instance without an interface is EFI_NOT_FOUND.
template <class T> EFI_STATUS LocateProtocolWithStatus(EFI_GUID *Protocol, T **Interface) {
  VOID *Found = NULL;
  EFI_STATUS Status = gBS->LocateProtocol(Protocol, NULL, &Found);
  *Interface = EFI_ERROR(Status) ? NULL : static_cast<T *>(Found);
  if (!EFI_ERROR(Status) && *Interface == NULL) {
    Status = EFI_NOT_FOUND;
  }
  return Status;
}

// TRUE when Protocol is installed at all: for markers, whose interface is
// NULL and whose presence is the message.
inline BOOLEAN ProtocolInstalled(EFI_GUID *Protocol) {
  VOID *Interface = NULL;
  return !EFI_ERROR(gBS->LocateProtocol(Protocol, NULL, &Interface));
}
