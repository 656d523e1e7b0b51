// The name of a network boot device's adapter: the device (a load-file child
// of the network stack) hangs below a parent that its driver made for the
// adapter, and the adapter's driver names that parent.
#include "enumeration/DeviceDescriptions.h"

#include "DevicePathLib.h"
#include "PoolPtr.h"
#include "Protocol/PciIo.h"
#include "ProtocolLookup.h"
#include "UefiBootServicesTableLib.h"
#include "descriptions/ControllerName.h"

namespace {

struct Relatives {
  EFI_HANDLE Device;             // the network boot device
  EFI_HANDLE Pci;                // the PCI controller on its path
  EFI_HANDLE Handle = NULL;      // the handle whose information is walked
  EFI_HANDLE Parent = NULL;      // opened a protocol BY_CHILD_CONTROLLER for the device
  EFI_HANDLE Driver = NULL;      // opened the PCI controller BY_DRIVER
  EFI_HANDLE Controller = NULL;  // that PCI controller
};

// The last parent and the last driver found win.
BOOLEAN Note(const EFI_OPEN_PROTOCOL_INFORMATION_ENTRY *Open, VOID *Context) {
  auto *Found = static_cast<Relatives *>(Context);
  if ((Open->Attributes & EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER) != 0 && Open->ControllerHandle == Found->Device) {
    Found->Parent = Found->Handle;
  }
  if ((Open->Attributes & EFI_OPEN_PROTOCOL_BY_DRIVER) != 0 && Open->ControllerHandle == Found->Pci) {
    Found->Driver = Open->AgentHandle;
    Found->Controller = Found->Pci;
  }
  return FALSE;
}

}  // namespace

EFI_STATUS FindNetworkControllerName(EFI_HANDLE Handle, CHAR16 **Name) {
  *Name = NULL;
  EFI_HANDLE Pci = DeviceOnPath(&gEfiPciIoProtocolGuid, DevicePathFromHandle(Handle));
  if (Pci == NULL) {
    return EFI_NOT_FOUND;
  }
  Relatives Found = {Handle, Pci};
  EFI_STATUS Status;
  // Every handle; the walk stops only when the pool runs out.
  FindHandle(
      NULL,
      [&](EFI_HANDLE Each) {
        Found.Handle = Each;
        return WalkOpenInformation(Each, Note, &Found) == EFI_OUT_OF_RESOURCES;
      },
      &Status);
  if (Status == EFI_OUT_OF_RESOURCES || Status == EFI_SUCCESS) {
    return EFI_OUT_OF_RESOURCES;  // the list, or a walk, ran out of pool
  }
  if (Found.Parent == NULL || Found.Driver == NULL || Found.Controller == NULL) {
    return EFI_NOT_FOUND;
  }
  *Name = GetDriverControllerName(Found.Driver, Found.Controller, Found.Parent, TRUE);
  return *Name != NULL ? EFI_SUCCESS : EFI_NOT_FOUND;
}
