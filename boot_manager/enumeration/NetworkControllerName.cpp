// The name of a network boot device's adapter: the device (a load-file child
// of the network stack) hangs below a parent that its driver made for the
// adapter, and the adapter's driver names that parent.
#include "enumeration/DeviceDescriptions.h"

#include "DevicePathLib.h"
#include "PoolPtr.h"
#include "Protocol/PciIo.h"
#include "UefiBootServicesTableLib.h"
#include "descriptions/ControllerName.h"

namespace {

struct Relatives {
  EFI_HANDLE Parent = NULL;      // opened a protocol BY_CHILD_CONTROLLER for the device
  EFI_HANDLE Driver = NULL;      // opened the PCI controller BY_DRIVER
  EFI_HANDLE Controller = NULL;  // that PCI controller
};

// Looks through the open information of every protocol of Handle. The last
// parent and the last driver found win.
EFI_STATUS Inspect(EFI_HANDLE Handle, EFI_HANDLE Device, EFI_HANDLE Pci, Relatives *Found) {
  PoolPtr<EFI_GUID *> Protocols;
  UINTN Count = 0;
  EFI_STATUS Status = gBS->ProtocolsPerHandle(Handle, Protocols.out(), &Count);
  if (EFI_ERROR(Status)) {
    return Status == EFI_OUT_OF_RESOURCES ? Status : EFI_SUCCESS;
  }
  for (UINTN Index = 0; Index < Count; Index++) {
    PoolPtr<EFI_OPEN_PROTOCOL_INFORMATION_ENTRY> Entries;
    UINTN EntryCount = 0;
    Status = gBS->OpenProtocolInformation(Handle, Protocols[Index], Entries.out(), &EntryCount);
    if (Status == EFI_OUT_OF_RESOURCES) {
      return Status;
    }
    if (EFI_ERROR(Status)) {
      continue;
    }
    for (UINTN Entry = 0; Entry < EntryCount; Entry++) {
      const EFI_OPEN_PROTOCOL_INFORMATION_ENTRY &Open = Entries[Entry];
      if ((Open.Attributes & EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER) != 0 && Open.ControllerHandle == Device) {
        Found->Parent = Handle;
      }
      if ((Open.Attributes & EFI_OPEN_PROTOCOL_BY_DRIVER) != 0 && Open.ControllerHandle == Pci) {
        Found->Driver = Open.AgentHandle;
        Found->Controller = Pci;
      }
    }
  }
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS FindNetworkControllerName(EFI_HANDLE Handle, CHAR16 **Name) {
  *Name = NULL;
  EFI_DEVICE_PATH_PROTOCOL *Path = DevicePathFromHandle(Handle);
  EFI_HANDLE Pci;
  if (Path == NULL || EFI_ERROR(gBS->LocateDevicePath(&gEfiPciIoProtocolGuid, &Path, &Pci))) {
    return EFI_NOT_FOUND;
  }
  PoolPtr<EFI_HANDLE> Handles;
  UINTN Count = 0;
  EFI_STATUS Status = gBS->LocateHandleBuffer(AllHandles, NULL, NULL, &Count, Handles.out());
  if (EFI_ERROR(Status)) {
    return Status == EFI_OUT_OF_RESOURCES ? Status : EFI_NOT_FOUND;
  }
  Relatives Found;
  for (UINTN Index = 0; Index < Count; Index++) {
    Status = Inspect(Handles[Index], Handle, Pci, &Found);
    if (EFI_ERROR(Status)) {
      return Status;
    }
  }
  if (Found.Parent == NULL || Found.Driver == NULL || Found.Controller == NULL) {
    return EFI_NOT_FOUND;
  }
  *Name = GetDriverControllerName(Found.Driver, Found.Controller, Found.Parent, TRUE);
  return *Name != NULL ? EFI_SUCCESS : EFI_NOT_FOUND;
}
