// Protocol interfaces looked up through the boot services. Every image asks
// for dozens of them; written out, each lookup is the service call with its
// out-parameter and status test again, so they go through these calls
// instead. An interface that a component installed as NULL is as good as
// absent to a caller that needs its table: the lookups answer NULL for it.
// Markers, whose presence is the message and whose interface is NULL, are
// asked for with the Has... forms.
#pragma once

#include "Cxx.h"
#include "Uefi.h"

// The interface of the first instance of Protocol (LocateProtocol), or NULL.
VOID *LocateInterface(EFI_GUID *Protocol);
// The same with LocateProtocol's status, for callers that pass it on; an
// instance without an interface is EFI_NOT_FOUND. *Interface is NULL unless
// the status is EFI_SUCCESS.
EFI_STATUS LocateInterfaceWithStatus(EFI_GUID *Protocol, VOID **Interface);
// TRUE when Protocol is installed at all, whatever its interface.
BOOLEAN HasProtocol(EFI_GUID *Protocol);

// The handles that carry Protocol (LocateHandleBuffer ByProtocol), every
// handle for a NULL Protocol (AllHandles): a pool array the caller releases,
// and its length.
EFI_STATUS LocateHandlesByProtocol(EFI_GUID *Protocol, UINTN *Count, EFI_HANDLE **Handles);

// Visits the handles that carry Protocol (every handle for NULL), in
// LocateHandleBuffer's order,
// until Visit answers TRUE, and gives that handle; NULL when no handle was
// taken. *Status (optional): EFI_SUCCESS for a handle taken, EFI_NOT_FOUND
// when none was, LocateHandleBuffer's error when the handles could not be
// listed (EFI_NOT_FOUND when none carries Protocol).
typedef BOOLEAN (*HANDLE_VISITOR)(EFI_HANDLE Handle, VOID *Context);
EFI_HANDLE FindHandle(EFI_GUID *Protocol, HANDLE_VISITOR Visit, VOID *Context, EFI_STATUS *Status = NULL);

// The interface of Protocol on Handle (HandleProtocol), or NULL.
VOID *HandleInterface(EFI_HANDLE Handle, EFI_GUID *Protocol);
// The same with HandleProtocol's status and EFI_NOT_FOUND for a NULL
// interface, as LocateInterfaceWithStatus.
EFI_STATUS HandleInterfaceWithStatus(EFI_HANDLE Handle, EFI_GUID *Protocol, VOID **Interface);
// TRUE when Handle carries Protocol at all, whatever its interface.
BOOLEAN HandleHasProtocol(EFI_HANDLE Handle, EFI_GUID *Protocol);

// The device nearest the end of Path that carries Protocol (LocateDevicePath),
// or NULL (also for a NULL Path). The caller's path is not moved.
EFI_HANDLE DeviceOnPath(EFI_GUID *Protocol, const EFI_DEVICE_PATH_PROTOCOL *Path);

// The interface of Protocol on the device nearest the end of *Path that
// carries it (LocateDevicePath, then HandleProtocol), or NULL. On success
// *Path points at the rest of the path after that device, and *Handle (when
// not NULL) is the device; on failure both are left as they were.
VOID *LocateInterfaceOnPath(EFI_GUID *Protocol, EFI_DEVICE_PATH_PROTOCOL **Path, EFI_HANDLE *Handle);

// The same with any callable taking the handle (a lambda with its captures);
// only a small adapter is made for each, the walk is the one above.
template <class F> EFI_HANDLE FindHandle(EFI_GUID *Protocol, F &&Visit, EFI_STATUS *Status = NULL) {
  using Callable = typename oq::RemoveReference<F>::Type;
  return FindHandle(
      Protocol, [](EFI_HANDLE Handle, VOID *Context) -> BOOLEAN { return (*static_cast<Callable *>(Context))(Handle); },
      (VOID *)&Visit, Status);
}

template <class T> T *LocateInterface(EFI_GUID *Protocol) { return static_cast<T *>(LocateInterface(Protocol)); }
template <class T> T *HandleInterface(EFI_HANDLE Handle, EFI_GUID *Protocol) {
  return static_cast<T *>(HandleInterface(Handle, Protocol));
}
template <class T>
T *LocateInterfaceOnPath(EFI_GUID *Protocol, EFI_DEVICE_PATH_PROTOCOL **Path, EFI_HANDLE *Handle = NULL) {
  return static_cast<T *>(LocateInterfaceOnPath(Protocol, Path, Handle));
}
