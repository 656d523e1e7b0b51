// A USB device interface: EFI_USB_IO_PROTOCOL (UEFI 2.10, section 17.2)
// with its device, configuration, interface and endpoint descriptors and
// string descriptors per language. UsbGetStringDescriptor answers
// EFI_NOT_FOUND for a language the device does not list or a string it does
// not have, and otherwise hands a pool copy of the text to the caller.
// Control transfers of GET_DESCRIPTOR are answered from the same
// descriptors; other requests and transfers are recorded.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Device.h"
#include "Protocol/UsbIo.h"

namespace sim {

struct UsbDescriptors {
  EFI_USB_DEVICE_DESCRIPTOR Device{};
  EFI_USB_CONFIG_DESCRIPTOR Config{};
  EFI_USB_INTERFACE_DESCRIPTOR Interface{};
  std::vector<EFI_USB_ENDPOINT_DESCRIPTOR> Endpoints;
  std::vector<UINT16> Languages = {0x0409};
  std::map<std::pair<UINT16, UINT8>, std::u16string> Strings;  // (language, string index) -> text
  // String descriptors sent as these bytes by GET_DESCRIPTOR, in place of the
  // one made from Strings: a device with a wrong length byte.
  std::map<std::pair<UINT16, UINT8>, std::vector<uint8_t>> RawStrings;
  // A host controller driver that reports a GET_DESCRIPTOR answered with
  // less data than asked for as EFI_DEVICE_ERROR, the data in the buffer all
  // the same (OVMF's xHCI driver).
  bool ShortDataIsError = false;

  // A device with one configuration and one interface of the given class.
  // Manufacturer, product and serial strings (indexes 1-3) are added in
  // every language when not empty.
  static UsbDescriptors Make(UINT16 Vendor, UINT16 Product, UINT8 Class, UINT8 SubClass, UINT8 Protocol,
                             const std::u16string &Manufacturer = u"", const std::u16string &ProductName = u"",
                             const std::u16string &Serial = u"");
};

struct UsbControlRecord {
  EFI_USB_DEVICE_REQUEST Request{};
  EFI_USB_DATA_DIRECTION Direction = EfiUsbNoData;
  UINTN DataLength = 0;
};

class UsbDevice : public Device {
 public:
  UsbDevice(Firmware &Fw, std::vector<uint8_t> Path, UsbDescriptors D);

  EFI_USB_IO_PROTOCOL *Protocol() { return &Io_.Interface; }
  UsbDescriptors &Descriptors() { return D_; }
  const std::vector<UsbControlRecord> &ControlTransfers() const { return Controls_; }
  unsigned PortResets() const { return Resets_; }

 private:
  void Install() override;
  std::vector<uint8_t> ConfigurationBytes() const;
  EFI_STATUS GetString(UINT16 Lang, UINT8 Id, CHAR16 **String);
  EFI_STATUS Control(EFI_USB_DEVICE_REQUEST *Request, EFI_USB_DATA_DIRECTION Direction, VOID *Data, UINTN Length,
                     UINT32 *Status);

  static EFI_STATUS EFIAPI ControlTransferFn(EFI_USB_IO_PROTOCOL *This, EFI_USB_DEVICE_REQUEST *Request,
                                             EFI_USB_DATA_DIRECTION Direction, UINT32 Timeout, VOID *Data,
                                             UINTN DataLength, UINT32 *Status);
  static EFI_STATUS EFIAPI GetDeviceDescriptorFn(EFI_USB_IO_PROTOCOL *This, EFI_USB_DEVICE_DESCRIPTOR *Out);
  static EFI_STATUS EFIAPI GetConfigDescriptorFn(EFI_USB_IO_PROTOCOL *This, EFI_USB_CONFIG_DESCRIPTOR *Out);
  static EFI_STATUS EFIAPI GetInterfaceDescriptorFn(EFI_USB_IO_PROTOCOL *This, EFI_USB_INTERFACE_DESCRIPTOR *Out);
  static EFI_STATUS EFIAPI GetEndpointDescriptorFn(EFI_USB_IO_PROTOCOL *This, UINT8 Index,
                                                   EFI_USB_ENDPOINT_DESCRIPTOR *Out);
  static EFI_STATUS EFIAPI GetStringDescriptorFn(EFI_USB_IO_PROTOCOL *This, UINT16 LangID, UINT8 StringID,
                                                 CHAR16 **String);
  static EFI_STATUS EFIAPI GetSupportedLanguagesFn(EFI_USB_IO_PROTOCOL *This, UINT16 **LangIDTable,
                                                   UINT16 *TableSize);
  static EFI_STATUS EFIAPI PortResetFn(EFI_USB_IO_PROTOCOL *This);

  UsbDescriptors D_;
  Bound<EFI_USB_IO_PROTOCOL, UsbDevice> Io_;
  std::vector<UsbControlRecord> Controls_;
  unsigned Resets_ = 0;
};

}  // namespace sim
