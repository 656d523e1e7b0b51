// The boot-service entry points of the handle and protocol database.
#include "Firmware.h"

namespace sim {

namespace {
// Looked up again on each call, because the table entries are plain function pointers with no
// object of their own; whichever Firmware is current when the call arrives does the work.
HandleDatabase &Db() { return Firmware::Current().Handles(); }

// InstallMultipleProtocolInterfaces takes at most this many pairs; firmware
// has a limit too, and a missing NULL terminator must not run away.
constexpr size_t kMaxPairs = 64;

// The wrappers with fixed arguments add no checks: they pass everything on unchanged, and the
// tests for NULL and for odd values sit in the HandleDatabase methods.
EFI_STATUS EFIAPI InstallProtocolInterface(EFI_HANDLE *Handle, EFI_GUID *Protocol, EFI_INTERFACE_TYPE Type,
                                           VOID *Interface) {
  return Firmware::Service([&] { return Db().Install(Handle, Protocol, Type, Interface); });
}
// Old has to equal the pointer now installed, or the answer is EFI_NOT_FOUND. New may be that same
// pointer; a successful call still signals the registered events.
EFI_STATUS EFIAPI ReinstallProtocolInterface(EFI_HANDLE Handle, EFI_GUID *Protocol, VOID *Old, VOID *New) {
  return Firmware::Service([&] { return Db().Reinstall(Handle, Protocol, Old, New); });
}
EFI_STATUS EFIAPI UninstallProtocolInterface(EFI_HANDLE Handle, EFI_GUID *Protocol, VOID *Interface) {
  return Firmware::Service([&] { return Db().Uninstall(Handle, Protocol, Interface); });
}
EFI_STATUS EFIAPI HandleProtocol(EFI_HANDLE Handle, EFI_GUID *Protocol, VOID **Interface) {
  return Firmware::Service([&] { return Db().HandleProtocol(Handle, Protocol, Interface); });
}
EFI_STATUS EFIAPI RegisterProtocolNotify(EFI_GUID *Protocol, EFI_EVENT Event, VOID **Registration) {
  return Firmware::Service([&] { return Db().RegisterNotify(Protocol, Event, Registration); });
}
EFI_STATUS EFIAPI LocateHandle(EFI_LOCATE_SEARCH_TYPE Type, EFI_GUID *Protocol, VOID *SearchKey, UINTN *BufferSize,
                               EFI_HANDLE *Buffer) {
  return Firmware::Service([&] { return Db().LocateHandle(Type, Protocol, SearchKey, BufferSize, Buffer); });
}
EFI_STATUS EFIAPI LocateDevicePath(EFI_GUID *Protocol, EFI_DEVICE_PATH_PROTOCOL **DevicePath, EFI_HANDLE *Device) {
  return Firmware::Service([&] { return Db().LocateDevicePath(Protocol, DevicePath, Device); });
}
EFI_STATUS EFIAPI ConnectController(EFI_HANDLE Controller, EFI_HANDLE *DriverImages,
                                    EFI_DEVICE_PATH_PROTOCOL *Remaining, BOOLEAN Recursive) {
  return Firmware::Service([&] { return Db().Connect(Controller, DriverImages, Remaining, Recursive); });
}
EFI_STATUS EFIAPI DisconnectController(EFI_HANDLE Controller, EFI_HANDLE DriverImage, EFI_HANDLE Child) {
  return Firmware::Service([&] { return Db().Disconnect(Controller, DriverImage, Child); });
}
EFI_STATUS EFIAPI OpenProtocol(EFI_HANDLE Handle, EFI_GUID *Protocol, VOID **Interface, EFI_HANDLE Agent,
                               EFI_HANDLE Controller, UINT32 Attributes) {
  return Firmware::Service([&] { return Db().Open(Handle, Protocol, Interface, Agent, Controller, Attributes); });
}
EFI_STATUS EFIAPI CloseProtocol(EFI_HANDLE Handle, EFI_GUID *Protocol, EFI_HANDLE Agent, EFI_HANDLE Controller) {
  return Firmware::Service([&] { return Db().Close(Handle, Protocol, Agent, Controller); });
}
EFI_STATUS EFIAPI OpenProtocolInformation(EFI_HANDLE Handle, EFI_GUID *Protocol,
                                          EFI_OPEN_PROTOCOL_INFORMATION_ENTRY **Buffer, UINTN *Count) {
  return Firmware::Service([&] { return Db().OpenInformation(Handle, Protocol, Buffer, Count); });
}
EFI_STATUS EFIAPI ProtocolsPerHandle(EFI_HANDLE Handle, EFI_GUID ***Buffer, UINTN *Count) {
  return Firmware::Service([&] { return Db().ProtocolsPerHandle(Handle, Buffer, Count); });
}
// Unlike LocateHandle, which fills the caller's array, this one allocates the array from the
// firmware pool and leaves it to the caller to free.
EFI_STATUS EFIAPI LocateHandleBuffer(EFI_LOCATE_SEARCH_TYPE Type, EFI_GUID *Protocol, VOID *SearchKey,
                                     UINTN *Count, EFI_HANDLE **Buffer) {
  return Firmware::Service([&] { return Db().LocateHandleBuffer(Type, Protocol, SearchKey, Count, Buffer); });
}
// With a Registration the lookup takes one handle off that registration's queue; with NULL it uses
// the handle that got the protocol first.
EFI_STATUS EFIAPI LocateProtocol(EFI_GUID *Protocol, VOID *Registration, VOID **Interface) {
  return Firmware::Service([&] { return Db().LocateProtocol(Protocol, Registration, Interface); });
}

// The (GUID, interface) pairs up to the NULL GUID, read with the Microsoft
// x64 va_list that the callers' convention uses. FALSE for too many pairs.
struct PairList {
  const EFI_GUID *Guids[kMaxPairs];
  VOID *Interfaces[kMaxPairs];
  // Only the first Count entries of both arrays are set; the rest are uninitialized.
  size_t Count = 0;
};

// The list comes by reference so that reading moves the caller's own va_list on. The closing NULL
// stands alone, so no interface is read after it.
bool ReadPairs(__builtin_ms_va_list &Args, PairList &Out) {
  for (;;) {
    auto *Guid = __builtin_va_arg(Args, EFI_GUID *);
    if (Guid == nullptr) {
      return true;
    }
    auto *Interface = __builtin_va_arg(Args, VOID *);
    // Checked before storing, so 64 pairs plus the terminator pass, while a 65th GUID fails with
    // Count still at 64 and nothing written past the arrays.
    if (Out.Count == kMaxPairs) {
      return false;
    }
    Out.Guids[Out.Count] = Guid;
    Out.Interfaces[Out.Count] = Interface;
    Out.Count++;
  }
}

// Keeps the caller's order, which the database relies on: it works through the pairs from the
// front and undoes them from the back.
std::vector<std::pair<const EFI_GUID *, VOID *>> AsVector(const PairList &List) {
  std::vector<std::pair<const EFI_GUID *, VOID *>> Pairs;
  for (size_t K = 0; K < List.Count; K++) {
    Pairs.emplace_back(List.Guids[K], List.Interfaces[K]);
  }
  return Pairs;
}

// va_start works only in the variadic function itself, so this part is repeated in the uninstall
// twin and just the reading is shared. The pairs are gathered before Firmware::Service because the
// lambda has no access to the variable arguments.
EFI_STATUS EFIAPI InstallMultipleProtocolInterfaces(EFI_HANDLE *Handle, ...) {
  PairList List;
  __builtin_ms_va_list Args;
  __builtin_ms_va_start(Args, Handle);
  bool Ok = ReadPairs(Args, List);
  __builtin_ms_va_end(Args);
  // Refused before the database is touched, so an overlong list installs nothing at all.
  if (!Ok) {
    return EFI_INVALID_PARAMETER;
  }
  return Firmware::Service([&] { return Db().InstallMultiple(Handle, AsVector(List)); });
}

// Takes the handle by value: the status is all that goes back to the caller.
EFI_STATUS EFIAPI UninstallMultipleProtocolInterfaces(EFI_HANDLE Handle, ...) {
  PairList List;
  __builtin_ms_va_list Args;
  __builtin_ms_va_start(Args, Handle);
  bool Ok = ReadPairs(Args, List);
  __builtin_ms_va_end(Args);
  if (!Ok) {
    return EFI_INVALID_PARAMETER;
  }
  return Firmware::Service([&] { return Db().UninstallMultiple(Handle, AsVector(List)); });
}
}  // namespace

// Sets just the handle and protocol entries of Bs and leaves the others alone. No Firmware has to
// be current yet, since the wrappers look it up only when they are called.
void InstallHandleServices(EFI_BOOT_SERVICES &Bs) {
  Bs.InstallProtocolInterface = InstallProtocolInterface;
  Bs.ReinstallProtocolInterface = ReinstallProtocolInterface;
  Bs.UninstallProtocolInterface = UninstallProtocolInterface;
  Bs.HandleProtocol = HandleProtocol;
  Bs.RegisterProtocolNotify = RegisterProtocolNotify;
  Bs.LocateHandle = LocateHandle;
  Bs.LocateDevicePath = LocateDevicePath;
  Bs.ConnectController = ConnectController;
  Bs.DisconnectController = DisconnectController;
  Bs.OpenProtocol = OpenProtocol;
  Bs.CloseProtocol = CloseProtocol;
  Bs.OpenProtocolInformation = OpenProtocolInformation;
  Bs.ProtocolsPerHandle = ProtocolsPerHandle;
  Bs.LocateHandleBuffer = LocateHandleBuffer;
  Bs.LocateProtocol = LocateProtocol;
  Bs.InstallMultipleProtocolInterfaces = InstallMultipleProtocolInterfaces;
  Bs.UninstallMultipleProtocolInterfaces = UninstallMultipleProtocolInterfaces;
}

}  // namespace sim
