#include "boot_file/ConnectDevices.h"

#include "DevicePathLib.h"
#include "DxeServicesTableLib.h"
#include "PoolPtr.h"
#include "Protocol/PciIo.h"
#include "ProtocolLookup.h"
#include "UefiBootServicesTableLib.h"
#include "UefiLib.h"
#include "boot_file/BootFileLocation.h"

namespace {

// PCI class code of a USB host controller (PCI Code and ID Assignment
// specification: base class 0x0C serial bus, subclass 0x03 USB).
constexpr UINT8 kClassSerialBus = 0x0C;
constexpr UINT8 kSubclassUsb = 0x03;
// Programming interface, subclass and base class, from offset 0x09 of the
// configuration header.
constexpr UINT32 kClassCodeOffset = 0x09;

BOOLEAN IsUsbHostController(EFI_PCI_IO_PROTOCOL *PciIo, EFI_STATUS *Status) {
  UINT8 ClassCode[3];
  *Status = PciIo->Pci.Read(PciIo, EfiPciIoWidthUint8, kClassCodeOffset, sizeof(ClassCode), ClassCode);
  return !EFI_ERROR(*Status) && ClassCode[2] == kClassSerialBus && ClassCode[1] == kSubclassUsb;
}

}  // namespace

EFI_STATUS RunDxeDispatcher() { return gDS != NULL ? gDS->Dispatch() : EFI_NOT_FOUND; }

EFI_STATUS ConnectDevicePath(EFI_DEVICE_PATH_PROTOCOL *DevicePath, EFI_HANDLE *Handle) {
  if (DevicePath == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  // Drivers that a connect made dispatchable are started by the dispatcher,
  // which may only run at TPL_APPLICATION.
  EFI_TPL Tpl = EfiGetCurrentTpl();
  EFI_HANDLE Previous = NULL;
  EFI_DEVICE_PATH_PROTOCOL *Remaining;
  EFI_STATUS Status;
  do {
    // Each pass starts from the whole path: the connect of the previous pass
    // created the children, so the deepest handle moves along the path.
    Remaining = DevicePath;
    EFI_HANDLE Found = NULL;
    Status = gBS->LocateDevicePath(&gEfiDevicePathProtocolGuid, &Remaining, &Found);
    if (EFI_ERROR(Status)) {
      break;
    }
    if (Found == Previous) {
      // The last connect produced no deeper handle; new drivers may.
      Status = Tpl == TPL_APPLICATION ? RunDxeDispatcher() : EFI_NOT_FOUND;
      if (EFI_ERROR(Status)) {
        break;
      }
    }
    Previous = Found;
    gBS->ConnectController(Found, NULL, IsDevicePathEnd(Remaining) ? NULL : Remaining, FALSE);
    if (Handle != NULL) {
      *Handle = Found;
    }
  } while (!IsDevicePathEnd(Remaining));
  return Status;
}

EFI_STATUS ConnectAll() {
  FindHandle(NULL, [](EFI_HANDLE Handle) {
    gBS->ConnectController(Handle, NULL, NULL, TRUE);
    return FALSE;  // every handle
  });
  return RunDxeDispatcher();
}

EFI_STATUS ConnectUsbHostControllersWith(EFI_DEVICE_PATH_PROTOCOL *RemainingDevicePath, BOOLEAN Recursive) {
  PoolPtr<EFI_HANDLE> Handles;
  UINTN Count = 0;
  EFI_STATUS Status = LocateHandlesByProtocol(&gEfiPciIoProtocolGuid, &Count, Handles.out());
  // A controller that fails to connect does not keep the others from being
  // tried; the caller learns how the last operation went.
  for (UINTN Index = 0; Index < Count; Index++) {
    EFI_PCI_IO_PROTOCOL *PciIo;
    Status = HandleInterfaceWithStatus(Handles[Index], &gEfiPciIoProtocolGuid, (VOID **)&PciIo);
    if (!EFI_ERROR(Status) && IsUsbHostController(PciIo, &Status)) {
      Status = gBS->ConnectController(Handles[Index], NULL, RemainingDevicePath, Recursive);
    }
  }
  return Status;
}

EFI_STATUS ConnectUsbHostControllers() { return ConnectUsbHostControllersWith(NULL, TRUE); }
