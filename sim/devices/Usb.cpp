/*
 * Simulates a USB interface behind EFI_USB_IO_PROTOCOL from one editable set of descriptors, D_.
 * The constructor fills the function table and attaches the device; the static entry points then
 * find their object through OwnerOf. Descriptor calls read D_ at call time, so a change made
 * through Descriptors() shows in the next answer. Control transfers build wire-format bytes from
 * the same data and are logged in Controls_, while bulk, interrupt and isochronous transfers are
 * refused without a record.
 */
#include "Usb.h"

#include <algorithm>
#include <cstring>

namespace sim {
namespace {

constexpr UINT8 kGetDescriptor = 0x06;

// Where a transfer type has a Status pointer, it gets EFI_USB_ERR_NOTEXECUTE besides the
// EFI_UNSUPPORTED result, so a caller that looks at only one of them still sees the failure.
EFI_STATUS EFIAPI BulkTransferFn(EFI_USB_IO_PROTOCOL *, UINT8, VOID *, UINTN *, UINTN, UINT32 *Status) {
  if (Status) *Status = EFI_USB_ERR_NOTEXECUTE;
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI AsyncInterruptFn(EFI_USB_IO_PROTOCOL *, UINT8, BOOLEAN, UINTN, UINTN,
                                   EFI_ASYNC_USB_TRANSFER_CALLBACK, VOID *) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI SyncInterruptFn(EFI_USB_IO_PROTOCOL *, UINT8, VOID *, UINTN *, UINTN, UINT32 *Status) {
  if (Status) *Status = EFI_USB_ERR_NOTEXECUTE;
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI IsochronousFn(EFI_USB_IO_PROTOCOL *, UINT8, VOID *, UINTN, UINT32 *Status) {
  if (Status) *Status = EFI_USB_ERR_NOTEXECUTE;
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI AsyncIsochronousFn(EFI_USB_IO_PROTOCOL *, UINT8, VOID *, UINTN, EFI_ASYNC_USB_TRANSFER_CALLBACK,
                                     VOID *) {
  return EFI_UNSUPPORTED;
}

// Copies the object's memory as it lies, so T has to be a packed, trivially copyable descriptor.
template <class T> void Append(std::vector<uint8_t> &Out, const T &V) {
  const auto *P = reinterpret_cast<const uint8_t *>(&V);
  Out.insert(Out.end(), P, P + sizeof(T));
}

}  // namespace

UsbDescriptors UsbDescriptors::Make(UINT16 Vendor, UINT16 Product, UINT8 Class, UINT8 SubClass, UINT8 Protocol,
                                    const std::u16string &Manufacturer, const std::u16string &ProductName,
                                    const std::u16string &Serial) {
  UsbDescriptors D;
  // An empty string gets index 0, which in USB means no string. Indexes 1, 2 and 3 have to agree
  // with the keys stored in Strings below.
  D.Device = {sizeof(EFI_USB_DEVICE_DESCRIPTOR), USB_DESC_TYPE_DEVICE, 0x0200, 0, 0, 0, 64, Vendor, Product, 0x0100,
              UINT8(Manufacturer.empty() ? 0 : 1), UINT8(ProductName.empty() ? 0 : 2), UINT8(Serial.empty() ? 0 : 3),
              1};
  D.Interface = {sizeof(EFI_USB_INTERFACE_DESCRIPTOR), USB_DESC_TYPE_INTERFACE, 0, 0, 1, Class, SubClass, Protocol, 0};
  D.Endpoints = {{sizeof(EFI_USB_ENDPOINT_DESCRIPTOR), USB_DESC_TYPE_ENDPOINT, 0x81, 0x03, 8, 10}};
  // The total length is 9 + 9 + 7 = 25 bytes for configuration, interface and one endpoint. It is
  // fixed here, so a test that adds endpoints later must update it and the interface's endpoint
  // count itself.
  D.Config = {sizeof(EFI_USB_CONFIG_DESCRIPTOR), USB_DESC_TYPE_CONFIG,
              UINT16(sizeof(EFI_USB_CONFIG_DESCRIPTOR) + sizeof(EFI_USB_INTERFACE_DESCRIPTOR) +
                     sizeof(EFI_USB_ENDPOINT_DESCRIPTOR)),
              1, 1, 0, 0x80, 50};
  for (UINT16 Lang : D.Languages) {
    if (!Manufacturer.empty()) D.Strings[{Lang, 1}] = Manufacturer;
    if (!ProductName.empty()) D.Strings[{Lang, 2}] = ProductName;
    if (!Serial.empty()) D.Strings[{Lang, 3}] = Serial;
  }
  return D;
}

UsbDevice::UsbDevice(Firmware &Fw, std::vector<uint8_t> Path, UsbDescriptors D) : Device(Fw), D_(std::move(D)) {
  SetPath(std::move(Path));
  Io_.Self = this;
  auto &P = Io_.Interface;
  P.UsbControlTransfer = ControlTransferFn;
  P.UsbBulkTransfer = BulkTransferFn;
  P.UsbAsyncInterruptTransfer = AsyncInterruptFn;
  P.UsbSyncInterruptTransfer = SyncInterruptFn;
  P.UsbIsochronousTransfer = IsochronousFn;
  P.UsbAsyncIsochronousTransfer = AsyncIsochronousFn;
  P.UsbGetDeviceDescriptor = GetDeviceDescriptorFn;
  P.UsbGetConfigDescriptor = GetConfigDescriptorFn;
  P.UsbGetInterfaceDescriptor = GetInterfaceDescriptorFn;
  P.UsbGetEndpointDescriptor = GetEndpointDescriptorFn;
  P.UsbGetStringDescriptor = GetStringDescriptorFn;
  P.UsbGetSupportedLanguages = GetSupportedLanguagesFn;
  P.UsbPortReset = PortResetFn;
  Attach();
}

void UsbDevice::Install() { Publish({{&gEfiUsbIoProtocolGuid, &Io_.Interface}}); }

// Joins the descriptors in the order a configuration request expects. The total length inside
// Config is sent as stored, not recomputed.
std::vector<uint8_t> UsbDevice::ConfigurationBytes() const {
  std::vector<uint8_t> B;
  Append(B, D_.Config);
  Append(B, D_.Interface);
  for (const auto &E : D_.Endpoints) Append(B, E);
  return B;
}

// Serves UsbGetStringDescriptor from Strings alone; RawStrings matters only to control transfers.
// Text stored under a language missing from Languages is not found here, though Control would
// still send it.
EFI_STATUS UsbDevice::GetString(UINT16 Lang, UINT8 Id, CHAR16 **String) {
  if (String == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (std::find(D_.Languages.begin(), D_.Languages.end(), Lang) == D_.Languages.end()) {
    return EFI_NOT_FOUND;
  }
  auto It = D_.Strings.find({Lang, Id});
  // Index 0 belongs to the language list, so it is not found even if Strings has an entry there.
  if (Id == 0 || It == D_.Strings.end()) {
    return EFI_NOT_FOUND;
  }
  // One extra character for the terminator: u"Ab" needs (2 + 1) * 2 = 6 bytes.
  size_t Bytes = (It->second.size() + 1) * sizeof(CHAR16);
  auto *Copy = static_cast<CHAR16 *>(Fw().Pool().Allocate(Bytes));
  if (Copy == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  std::memcpy(Copy, It->second.c_str(), Bytes);
  *String = Copy;
  return EFI_SUCCESS;
}

EFI_STATUS UsbDevice::Control(EFI_USB_DEVICE_REQUEST *Request, EFI_USB_DATA_DIRECTION Direction, VOID *Data,
                              UINTN Length, UINT32 *Status) {
  if (Request == nullptr || Status == nullptr || Direction > EfiUsbNoData) {
    return EFI_INVALID_PARAMETER;
  }
  // Logged before the request is interpreted, so stalled requests appear in ControlTransfers()
  // too; calls rejected just above do not.
  Controls_.push_back({*Request, Direction, Length});
  *Status = EFI_USB_NOERROR;
  // Anything but an inbound GET_DESCRIPTOR succeeds with Data left untouched.
  if (Request->Request != kGetDescriptor || Direction != EfiUsbDataIn) {
    return EFI_SUCCESS;
  }
  std::vector<uint8_t> Reply;
  // Value holds the type in its high byte and the index in its low byte: 0x0302 asks for string 2.
  UINT8 Type = UINT8(Request->Value >> 8), Index = UINT8(Request->Value);
  if (Type == USB_DESC_TYPE_DEVICE) {
    Append(Reply, D_.Device);
  } else if (Type == USB_DESC_TYPE_CONFIG) {
    Reply = ConfigurationBytes();
  } else if (Type == USB_DESC_TYPE_STRING && Index == 0) {
    // String 0 lists the languages, low byte first, after a two-byte header: the default list
    // gives 04 03 09 04.
    Reply = {UINT8(2 + 2 * D_.Languages.size()), USB_DESC_TYPE_STRING};
    for (UINT16 L : D_.Languages) Reply.insert(Reply.end(), {UINT8(L), UINT8(L >> 8)});
  } else if (Type == USB_DESC_TYPE_STRING && D_.RawStrings.count({Request->Index, Index})) {
    // Raw bytes win over Strings for the same key.
    Reply = D_.RawStrings.at({Request->Index, Index});
  } else if (Type == USB_DESC_TYPE_STRING && D_.Strings.count({Request->Index, Index})) {
    const std::u16string &S = D_.Strings.at({Request->Index, Index});
    // The text follows as UTF-16LE without a terminator: u"Ab" becomes 06 03 41 00 62 00.
    Reply = {UINT8(2 + 2 * S.size()), USB_DESC_TYPE_STRING};
    for (char16_t C : S) Reply.insert(Reply.end(), {UINT8(C), UINT8(C >> 8)});
  } else {
    *Status = EFI_USB_ERR_STALL;
    return EFI_DEVICE_ERROR;
  }
  if (Data == nullptr && Length > 0) {
    return EFI_INVALID_PARAMETER;
  }
  // Asking for 255 bytes of the 18-byte device descriptor writes 18, and the count is not
  // reported. With ShortDataIsError the call then returns EFI_DEVICE_ERROR, while Status still
  // says EFI_USB_NOERROR.
  std::memcpy(Data, Reply.data(), std::min<size_t>(Length, Reply.size()));
  return D_.ShortDataIsError && Length > Reply.size() ? EFI_DEVICE_ERROR : EFI_SUCCESS;
}

EFI_STATUS EFIAPI UsbDevice::ControlTransferFn(EFI_USB_IO_PROTOCOL *This, EFI_USB_DEVICE_REQUEST *Request,
                                               EFI_USB_DATA_DIRECTION Direction, UINT32, VOID *Data,
                                               UINTN DataLength, UINT32 *Status) {
  return Firmware::Service([&] { return OwnerOf<UsbDevice>(This).Control(Request, Direction, Data, DataLength, Status); });
}

EFI_STATUS EFIAPI UsbDevice::GetDeviceDescriptorFn(EFI_USB_IO_PROTOCOL *This, EFI_USB_DEVICE_DESCRIPTOR *Out) {
  return Firmware::Service([&] {
    if (Out == nullptr) return EFI_INVALID_PARAMETER;
    *Out = OwnerOf<UsbDevice>(This).D_.Device;
    return EFI_SUCCESS;
  });
}

EFI_STATUS EFIAPI UsbDevice::GetConfigDescriptorFn(EFI_USB_IO_PROTOCOL *This, EFI_USB_CONFIG_DESCRIPTOR *Out) {
  return Firmware::Service([&] {
    if (Out == nullptr) return EFI_INVALID_PARAMETER;
    const auto &C = OwnerOf<UsbDevice>(This).D_.Config;
    if (C.Length == 0) return EFI_NOT_FOUND;  // not configured
    *Out = C;
    return EFI_SUCCESS;
  });
}

EFI_STATUS EFIAPI UsbDevice::GetInterfaceDescriptorFn(EFI_USB_IO_PROTOCOL *This, EFI_USB_INTERFACE_DESCRIPTOR *Out) {
  return Firmware::Service([&] {
    if (Out == nullptr) return EFI_INVALID_PARAMETER;
    const auto &I = OwnerOf<UsbDevice>(This).D_.Interface;
    if (I.Length == 0) return EFI_NOT_FOUND;
    *Out = I;
    return EFI_SUCCESS;
  });
}

EFI_STATUS EFIAPI UsbDevice::GetEndpointDescriptorFn(EFI_USB_IO_PROTOCOL *This, UINT8 Index,
                                                     EFI_USB_ENDPOINT_DESCRIPTOR *Out) {
  return Firmware::Service([&] {
    // With the single endpoint from Make, index 0 succeeds, 1 to 15 are not found, and 16 or more
    // is invalid.
    if (Out == nullptr || Index > 15) return EFI_INVALID_PARAMETER;
    const auto &E = OwnerOf<UsbDevice>(This).D_.Endpoints;
    if (Index >= E.size()) return EFI_NOT_FOUND;
    *Out = E[Index];
    return EFI_SUCCESS;
  });
}

EFI_STATUS EFIAPI UsbDevice::GetStringDescriptorFn(EFI_USB_IO_PROTOCOL *This, UINT16 LangID, UINT8 StringID,
                                                   CHAR16 **String) {
  return Firmware::Service([&] { return OwnerOf<UsbDevice>(This).GetString(LangID, StringID, String); });
}

EFI_STATUS EFIAPI UsbDevice::GetSupportedLanguagesFn(EFI_USB_IO_PROTOCOL *This, UINT16 **LangIDTable,
                                                     UINT16 *TableSize) {
  return Firmware::Service([&] {
    if (LangIDTable == nullptr || TableSize == nullptr) return EFI_INVALID_PARAMETER;
    // The caller gets a pointer into the device's own vector, not a pool copy, so it must not free
    // it, and changing Languages can leave it dangling. TableSize counts bytes: 2 for one
    // language.
    auto &L = OwnerOf<UsbDevice>(This).D_.Languages;
    *LangIDTable = L.data();
    *TableSize = UINT16(L.size() * sizeof(UINT16));
    return EFI_SUCCESS;
  });
}

// Only counts the call; descriptors and logged transfers stay as they are.
EFI_STATUS EFIAPI UsbDevice::PortResetFn(EFI_USB_IO_PROTOCOL *This) {
  return Firmware::Service([&] {
    OwnerOf<UsbDevice>(This).Resets_++;
    return EFI_SUCCESS;
  });
}

}  // namespace sim
