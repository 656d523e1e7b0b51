// USB devices are described by their own strings.
#include "enumeration/DeviceDescriptions.h"

#include "BaseMemoryLib.h"
#include "DevicePathLib.h"
#include "Protocol/UsbIo.h"
#include "ProtocolLookup.h"
#include "UefiBootServicesTableLib.h"
#include "enumeration/DescriptionCopy.h"
#include "enumeration/UsbStringText.h"

namespace {

constexpr UINT8 kGetDescriptor = 0x06;
constexpr UINT8 kDeviceToHost = 0x80;
// A device answers a standard request with a data stage within 500 ms
// (USB 2.0, section 9.2.6.4); this leaves it room.
constexpr UINT32 kRequestTimeoutMs = 1000;
// The largest descriptor a length byte can announce.
constexpr UINTN kDescriptorBufferSize = 255;
// bLength and bDescriptorType.
constexpr UINT16 kDescriptorHeaderSize = 2;

// One GET_DESCRIPTOR request for the string with that index in US English,
// Size bytes into Descriptor; TRUE when the device answered.
BOOLEAN RequestStringDescriptor(EFI_USB_IO_PROTOCOL *UsbIo, UINT8 Index, UINT8 *Descriptor, UINT16 Size) {
  EFI_USB_DEVICE_REQUEST Request = {kDeviceToHost, kGetDescriptor, (UINT16)((USB_DESC_TYPE_STRING << 8) | Index),
                                    USB_LANG_ID_EN_US, Size};
  UINT32 UsbStatus = 0;
  return !EFI_ERROR(UsbIo->UsbControlTransfer(UsbIo, &Request, EfiUsbDataIn, kRequestTimeoutMs, Descriptor, Size,
                                              &UsbStatus)) &&
         UsbStatus == EFI_USB_NOERROR;
}

// The string with that index in US English, or an empty text when the device
// has none or does not answer. The descriptor is read as the device sends
// it, so that its text is bounded by the device's length byte and by what
// came back, not by a terminator some driver may or may not have added.
// The buffer starts zeroed: bytes the device did not send read as NUL and
// end the text.
//
// The header comes first, then exactly the length it announces: a request
// for more than the device sends ends in a short data stage, which some host
// controller drivers report as a device error (OVMF's xHCI driver does, with
// the data in the buffer all the same).
VOID ReadUsbString(EFI_USB_IO_PROTOCOL *UsbIo, UINT8 Index, CHAR16 Text[USB_STRING_LENGTH + 1]) {
  Text[0] = 0;
  if (Index == 0) {
    return;
  }
  UINT8 Descriptor[kDescriptorBufferSize];
  ZeroMem(Descriptor, sizeof(Descriptor));
  if (!RequestStringDescriptor(UsbIo, Index, Descriptor, kDescriptorHeaderSize) ||
      Descriptor[0] < kDescriptorHeaderSize || Descriptor[1] != USB_DESC_TYPE_STRING) {
    return;
  }
  UINT8 Length = Descriptor[0];
  ZeroMem(Descriptor, sizeof(Descriptor));
  if (!RequestStringDescriptor(UsbIo, Index, Descriptor, Length)) {
    return;
  }
  UsbStringDescriptorText(Descriptor, sizeof(Descriptor), Text);
}

}  // namespace

EFI_STATUS DescribeUsbDevice(EFI_HANDLE Handle, CHAR16 **Description) {
  *Description = NULL;
  EFI_DEVICE_PATH_PROTOCOL *Path = DevicePathFromHandle(Handle);
  EFI_USB_IO_PROTOCOL *UsbIo =
      Path == NULL ? NULL : LocateInterfaceOnPath<EFI_USB_IO_PROTOCOL>(&gEfiUsbIoProtocolGuid, &Path);
  EFI_USB_DEVICE_DESCRIPTOR Device;
  if (UsbIo == NULL || EFI_ERROR(UsbIo->UsbGetDeviceDescriptor(UsbIo, &Device))) {
    return EFI_NOT_FOUND;
  }
  CHAR16 Manufacturer[USB_STRING_LENGTH + 1];
  CHAR16 Product[USB_STRING_LENGTH + 1];
  CHAR16 Serial[USB_STRING_LENGTH + 1];
  ReadUsbString(UsbIo, Device.StrManufacturer, Manufacturer);
  ReadUsbString(UsbIo, Device.StrProduct, Product);
  ReadUsbString(UsbIo, Device.StrSerialNumber, Serial);
  CHAR16 Text[USB_DESCRIPTION_LENGTH + 1];
  if (!UsbDescriptionText(Manufacturer, Product, Serial, Text)) {
    return EFI_NOT_FOUND;
  }
  return CopyDescription(Text, Description);
}
