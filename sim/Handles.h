// The handle and protocol database of one simulated boot (UEFI 2.10,
// sections 7.3), with open-protocol bookkeeping, protocol-notify
// registrations and simulated UEFI-driver-model drivers for
// ConnectController/DisconnectController.
//
// Devices are built on top of it from C++: install a protocol interface
// (owned by the device object) on a new handle, and the module sees it
// through the boot services like any other.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Uefi.h"

struct EFI_DEVICE_PATH_PROTOCOL;

namespace sim {

class Firmware;

// A simulated driver of the UEFI driver model. The callbacks are host code;
// they use the boot services like a driver would (OpenProtocol BY_DRIVER in
// Start, BY_CHILD_CONTROLLER for children they create).
struct Driver {
  std::string Name;
  UINT32 Version = 0x10;  // higher versions are tried first
  std::function<EFI_STATUS(EFI_HANDLE DriverHandle, EFI_HANDLE Controller, EFI_DEVICE_PATH_PROTOCOL *Remaining)>
      Supported;
  std::function<EFI_STATUS(EFI_HANDLE DriverHandle, EFI_HANDLE Controller, EFI_DEVICE_PATH_PROTOCOL *Remaining)>
      Start;
  std::function<EFI_STATUS(EFI_HANDLE DriverHandle, EFI_HANDLE Controller, UINTN NumberOfChildren,
                           EFI_HANDLE *Children)>
      Stop;
};

class HandleDatabase {
 public:
  explicit HandleDatabase(Firmware &Fw);
  ~HandleDatabase();
  HandleDatabase(const HandleDatabase &) = delete;
  HandleDatabase &operator=(const HandleDatabase &) = delete;

  // ---- The services' semantics ----------------------------------------------
  EFI_STATUS Install(EFI_HANDLE *Handle, const EFI_GUID *Protocol, EFI_INTERFACE_TYPE Type, VOID *Interface);
  EFI_STATUS Reinstall(EFI_HANDLE Handle, const EFI_GUID *Protocol, VOID *OldInterface, VOID *NewInterface);
  EFI_STATUS Uninstall(EFI_HANDLE Handle, const EFI_GUID *Protocol, VOID *Interface);
  // Pairs of (GUID, interface) for the multiple-interface services; all or none.
  EFI_STATUS InstallMultiple(EFI_HANDLE *Handle, const std::vector<std::pair<const EFI_GUID *, VOID *>> &Pairs);
  EFI_STATUS UninstallMultiple(EFI_HANDLE Handle, const std::vector<std::pair<const EFI_GUID *, VOID *>> &Pairs);
  EFI_STATUS HandleProtocol(EFI_HANDLE Handle, const EFI_GUID *Protocol, VOID **Interface);
  EFI_STATUS Open(EFI_HANDLE Handle, const EFI_GUID *Protocol, VOID **Interface, EFI_HANDLE Agent,
                  EFI_HANDLE Controller, UINT32 Attributes);
  EFI_STATUS Close(EFI_HANDLE Handle, const EFI_GUID *Protocol, EFI_HANDLE Agent, EFI_HANDLE Controller);
  EFI_STATUS OpenInformation(EFI_HANDLE Handle, const EFI_GUID *Protocol, EFI_OPEN_PROTOCOL_INFORMATION_ENTRY **Buffer,
                             UINTN *Count);
  EFI_STATUS ProtocolsPerHandle(EFI_HANDLE Handle, EFI_GUID ***Buffer, UINTN *Count);
  EFI_STATUS RegisterNotify(const EFI_GUID *Protocol, EFI_EVENT Event, VOID **Registration);
  EFI_STATUS LocateHandle(EFI_LOCATE_SEARCH_TYPE Type, const EFI_GUID *Protocol, VOID *SearchKey, UINTN *BufferSize,
                          EFI_HANDLE *Buffer);
  EFI_STATUS LocateHandleBuffer(EFI_LOCATE_SEARCH_TYPE Type, const EFI_GUID *Protocol, VOID *SearchKey,
                                UINTN *Count, EFI_HANDLE **Buffer);
  EFI_STATUS LocateProtocol(const EFI_GUID *Protocol, VOID *Registration, VOID **Interface);
  EFI_STATUS LocateDevicePath(const EFI_GUID *Protocol, EFI_DEVICE_PATH_PROTOCOL **DevicePath, EFI_HANDLE *Device);
  EFI_STATUS Connect(EFI_HANDLE Controller, EFI_HANDLE *DriverImages, EFI_DEVICE_PATH_PROTOCOL *Remaining,
                     BOOLEAN Recursive);
  EFI_STATUS Disconnect(EFI_HANDLE Controller, EFI_HANDLE DriverImage, EFI_HANDLE Child);

  // ---- Test and device side -------------------------------------------------
  // A new handle carrying one protocol; returns the handle.
  EFI_HANDLE Add(const EFI_GUID &Protocol, void *Interface);
  bool IsHandle(EFI_HANDLE Handle) const;
  // The interface of a protocol on a handle, or NULL. No open is recorded.
  void *Find(EFI_HANDLE Handle, const EFI_GUID &Protocol) const;
  // Handles carrying a protocol, in the order the handles were created.
  std::vector<EFI_HANDLE> With(const EFI_GUID &Protocol) const;
  std::vector<EFI_HANDLE> All() const;
  std::vector<EFI_GUID> ProtocolsOn(EFI_HANDLE Handle) const;
  std::vector<EFI_OPEN_PROTOCOL_INFORMATION_ENTRY> Opens(EFI_HANDLE Handle, const EFI_GUID &Protocol) const;
  // The device path protocol's interface on a handle, or NULL.
  EFI_DEVICE_PATH_PROTOCOL *DevicePathOf(EFI_HANDLE Handle) const;
  // A short name for messages ("handle #7").
  std::string Describe(EFI_HANDLE Handle) const;

  // Registers a simulated driver; returns its driver image handle (a real
  // handle, on which a device may install component names).
  EFI_HANDLE AddDriver(Driver D);
  // Handles whose controllers a driver opened BY_DRIVER.
  std::vector<EFI_HANDLE> ControllersOf(EFI_HANDLE DriverHandle) const;
  // Children a driver created under a controller (BY_CHILD_CONTROLLER opens).
  std::vector<EFI_HANDLE> ChildrenOf(EFI_HANDLE Controller, EFI_HANDLE DriverHandle = nullptr) const;

  // Protocol-notify registrations die with their event (CloseEvent).
  void EventClosed(EFI_EVENT Event);
  // Closes every open an agent holds, on every handle: what the firmware
  // does when the agent's image is unloaded.
  void CloseOpensOf(EFI_HANDLE Agent);

 private:
  struct OpenEntry;
  struct Interface;
  struct HandleRec;
  struct Registration;
  HandleRec *FindHandle(EFI_HANDLE Handle) const;
  Interface *FindInterface(HandleRec &H, const EFI_GUID &Protocol) const;
  EFI_STATUS InstallOne(EFI_HANDLE *Handle, const EFI_GUID &Protocol, VOID *Interface, bool Notify);
  EFI_STATUS UninstallOne(HandleRec &H, const EFI_GUID &Protocol, VOID *Interface);
  bool DisconnectAgents(HandleRec &H, Interface &I);
  void NotifyInstalled(const EFI_GUID &Protocol, EFI_HANDLE Handle);
  std::vector<EFI_HANDLE> Search(EFI_LOCATE_SEARCH_TYPE Type, const EFI_GUID *Protocol, VOID *SearchKey,
                                 bool Consume, EFI_STATUS *Status);
  EFI_STATUS ConnectOne(EFI_HANDLE Controller, EFI_HANDLE *DriverImages, EFI_DEVICE_PATH_PROTOCOL *Remaining);
  Firmware &Fw_;
  std::map<const void *, std::unique_ptr<HandleRec>> Handles_;
  std::vector<std::unique_ptr<HandleRec>> Removed_;  // stale handles stay invalid, never reused
  std::vector<std::unique_ptr<Registration>> Registrations_;
  std::map<const void *, Driver> Drivers_;
  uint64_t NextId_ = 1;
  uint64_t InstallSeq_ = 0;
};

}  // namespace sim
