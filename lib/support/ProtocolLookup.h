// Protocol interfaces looked up through the boot services. Every image asks
// for dozens of them; written out, each lookup is the service call with its
// out-parameter and status test again, so they go through these calls
// instead. An interface that a component installed as NULL is as good as
// absent to a caller that needs its table: the lookups answer NULL for it.
// Markers, whose presence is the message and whose interface is NULL, are
// asked for with the Has... forms.
#pragma once

#include "Uefi.h"

// The interface of the first instance of Protocol (LocateProtocol), or NULL.
VOID *LocateInterface(EFI_GUID *Protocol);
// The same with LocateProtocol's status, for callers that pass it on; an
// instance without an interface is EFI_NOT_FOUND. *Interface is NULL unless
// the status is EFI_SUCCESS.
EFI_STATUS LocateInterfaceWithStatus(EFI_GUID *Protocol, VOID **Interface);
// TRUE when Protocol is installed at all, whatever its interface.
BOOLEAN HasProtocol(EFI_GUID *Protocol);

// The interface of Protocol on Handle (HandleProtocol), or NULL.
VOID *HandleInterface(EFI_HANDLE Handle, EFI_GUID *Protocol);
// The same with HandleProtocol's status and EFI_NOT_FOUND for a NULL
// interface, as LocateInterfaceWithStatus.
EFI_STATUS HandleInterfaceWithStatus(EFI_HANDLE Handle, EFI_GUID *Protocol, VOID **Interface);
// TRUE when Handle carries Protocol at all, whatever its interface.
BOOLEAN HandleHasProtocol(EFI_HANDLE Handle, EFI_GUID *Protocol);

// The interface of Protocol on the device nearest the end of *Path that
// carries it (LocateDevicePath, then HandleProtocol), or NULL. On success
// *Path points at the rest of the path after that device, and *Handle (when
// not NULL) is the device; on failure both are left as they were.
VOID *LocateInterfaceOnPath(EFI_GUID *Protocol, EFI_DEVICE_PATH_PROTOCOL **Path, EFI_HANDLE *Handle);

template <class T> T *LocateInterface(EFI_GUID *Protocol) { return static_cast<T *>(LocateInterface(Protocol)); }
template <class T> T *HandleInterface(EFI_HANDLE Handle, EFI_GUID *Protocol) {
  return static_cast<T *>(HandleInterface(Handle, Protocol));
}
template <class T>
T *LocateInterfaceOnPath(EFI_GUID *Protocol, EFI_DEVICE_PATH_PROTOCOL **Path, EFI_HANDLE *Handle = NULL) {
  return static_cast<T *>(LocateInterfaceOnPath(Protocol, Path, Handle));
}
