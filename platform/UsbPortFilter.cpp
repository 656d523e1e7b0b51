// UsbPortFilterProtocol: the platform's USB device filter. It keeps the
// admission callback it is given and asks it about each USB device, with
// the device's interface descriptor and the port it hangs on, when the
// platform has connected the USB controllers (OVMF's own USB bus driver
// knows nothing of the filter, so its answers only reach the trace).
#include "DevicePathLib.h"
#include "MePlatform.h"
#include "PlatformProtocols.h"
#include "PoolPtr.h"
#include "Protocol/UsbIo.h"
#include "Protocol/UsbPortFilterProtocol.h"
#include "Trace.h"
#include "UefiBootServicesTableLib.h"

namespace {

constinit USB_PORT_ADMISSION mAdmission = NULL;

EFI_STATUS EFIAPI RegisterAdmissionCallback(USB_PORT_ADMISSION Callback) {
  mAdmission = Callback;
  TraceLine Line("usb-port-filter");
  Line.Number("registered", Callback != NULL ? 1 : 0);
  Line.Emit();
  return EFI_SUCCESS;
}

constinit UsbPortFilterProtocol mFilter = {.Reserved0 = {NULL, NULL},
                                           .RegisterAdmissionCallback = RegisterAdmissionCallback};

// The port of the device: the parent port of the last USB node of its path.
BOOLEAN UsbPort(const EFI_DEVICE_PATH_PROTOCOL *Path, UINT8 *Port) {
  BOOLEAN Found = FALSE;
  for (const EFI_DEVICE_PATH_PROTOCOL *Node = Path; Node != NULL && !IsDevicePathEnd(Node);
       Node = NextDevicePathNode(Node)) {
    if (DevicePathNodeLength(Node) < sizeof(EFI_DEVICE_PATH_PROTOCOL)) {
      return FALSE;
    }
    if (DevicePathType(Node) == MESSAGING_DEVICE_PATH && DevicePathSubType(Node) == MSG_USB_DP &&
        DevicePathNodeLength(Node) >= sizeof(USB_DEVICE_PATH)) {
      *Port = reinterpret_cast<const USB_DEVICE_PATH *>(Node)->ParentPortNumber;
      Found = TRUE;
    }
  }
  return Found;
}

}  // namespace

EFI_STATUS InstallUsbPortFilter() { return InstallOnNewHandle(&gUsbPortFilterProtocolGuid, &mFilter); }

VOID FilterUsbDevices() {
  if (mAdmission == NULL) {
    return;
  }
  PoolPtr<EFI_HANDLE> Handles;
  UINTN Count = 0;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &gEfiUsbIoProtocolGuid, NULL, &Count, Handles.out()))) {
    return;
  }
  for (UINTN Index = 0; Index < Count; Index++) {
    EFI_USB_IO_PROTOCOL *UsbIo = NULL;
    EFI_DEVICE_PATH_PROTOCOL *Path = DevicePathFromHandle(Handles[Index]);
    UINT8 Port = 0;
    if (EFI_ERROR(gBS->HandleProtocol(Handles[Index], &gEfiUsbIoProtocolGuid, (VOID **)&UsbIo)) || UsbIo == NULL ||
        !UsbPort(Path, &Port)) {
      continue;
    }
    EFI_USB_INTERFACE_DESCRIPTOR Interface = {};
    BOOLEAN HaveInterface = !EFI_ERROR(UsbIo->UsbGetInterfaceDescriptor(UsbIo, &Interface));
    BOOLEAN Admitted =
        mAdmission(&mFilter, HaveInterface ? reinterpret_cast<UINT8 *>(&Interface) : NULL, Handles[Index], Port);
    PoolPtr<CHAR16> Text(ConvertDevicePathToText(Path, FALSE, FALSE));
    TraceLine Line("usb-admission");
    Line.Text("path", Text.get());
    Line.Number("port", Port);
    Line.Hex("class", HaveInterface ? Interface.InterfaceClass : 0);
    Line.Number("admitted", Admitted ? 1 : 0);
    Line.Emit();
  }
}
