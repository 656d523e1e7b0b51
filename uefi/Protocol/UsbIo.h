// EFI_USB_IO_PROTOCOL (UEFI 2.10, section 17.2) and the standard USB
// descriptors it hands out (USB 2.0, chapter 9). Descriptors are device data
// copied byte for byte, so they are byte-packed.
#pragma once

#include "../Uefi.h"

// Defines the byte layouts and the function table used to talk to one interface of a USB device. A
// caller usually reads the descriptors first, takes endpoint addresses and string indexes from
// them, and passes those to the transfer and string calls. Synchronous transfers report through
// their return value and a Status bit mask, while asynchronous ones deliver data and status to a
// callback. The asserts hold the packed descriptors to their wire sizes and the table entries to
// their slots.
#define EFI_USB_IO_PROTOCOL_GUID \
  { 0x2b2f68d6, 0x0cd2, 0x44cf, { 0x8e, 0x8b, 0xbb, 0xa2, 0x0b, 0x1b, 0x5b, 0x75 } }

// Descriptor types.
#define USB_DESC_TYPE_DEVICE 0x01
#define USB_DESC_TYPE_CONFIG 0x02
#define USB_DESC_TYPE_STRING 0x03
#define USB_DESC_TYPE_INTERFACE 0x04
#define USB_DESC_TYPE_ENDPOINT 0x05

// Language ID of US English in the string descriptor zero table.
#define USB_LANG_ID_EN_US 0x0409

// Transfer result bits reported in the Status argument.
#define EFI_USB_NOERROR 0x0000
// Each error is a separate bit, so several can be set at once: 0x0042 means a stall together with
// a timeout. Test with a mask, and compare for equality only against EFI_USB_NOERROR.
#define EFI_USB_ERR_NOTEXECUTE 0x0001
#define EFI_USB_ERR_STALL 0x0002
#define EFI_USB_ERR_BUFFER 0x0004
#define EFI_USB_ERR_BABBLE 0x0008
#define EFI_USB_ERR_NAK 0x0010
#define EFI_USB_ERR_CRC 0x0020
#define EFI_USB_ERR_TIMEOUT 0x0040
#define EFI_USB_ERR_BITSTUFF 0x0080
#define EFI_USB_ERR_SYSTEM 0x0100

#pragma pack(push, 1)

// This is the 8-byte setup packet of a control transfer. Bit 7 of RequestType gives the data
// direction and has to agree with the Direction argument. For a standard descriptor read, Value
// holds the type in its high byte and the index in its low byte, so 0x0100 asks for the device
// descriptor.
struct EFI_USB_DEVICE_REQUEST {
  UINT8 RequestType;
  UINT8 Request;
  UINT16 Value;
  UINT16 Index;
  UINT16 Length;
};
static_assert(sizeof(EFI_USB_DEVICE_REQUEST) == 8);

struct EFI_USB_DEVICE_DESCRIPTOR {
  UINT8 Length;
  UINT8 DescriptorType;
  // Binary-coded decimal: 0x0200 stands for USB 2.0.
  UINT16 BcdUSB;
  UINT8 DeviceClass;
  UINT8 DeviceSubClass;
  UINT8 DeviceProtocol;
  UINT8 MaxPacketSize0;
  UINT16 IdVendor;
  UINT16 IdProduct;
  UINT16 BcdDevice;
  // The three Str fields hold string indexes, not text. Pass one as StringID to
  // UsbGetStringDescriptor; 0 means the device has no such string.
  UINT8 StrManufacturer;
  UINT8 StrProduct;
  UINT8 StrSerialNumber;
  UINT8 NumConfigurations;
};
static_assert(sizeof(EFI_USB_DEVICE_DESCRIPTOR) == 18);
static_assert(offsetof(EFI_USB_DEVICE_DESCRIPTOR, DeviceClass) == 4);
static_assert(offsetof(EFI_USB_DEVICE_DESCRIPTOR, IdVendor) == 8);
static_assert(offsetof(EFI_USB_DEVICE_DESCRIPTOR, IdProduct) == 10);
static_assert(offsetof(EFI_USB_DEVICE_DESCRIPTOR, StrManufacturer) == 14);
static_assert(offsetof(EFI_USB_DEVICE_DESCRIPTOR, StrSerialNumber) == 16);

struct EFI_USB_CONFIG_DESCRIPTOR {
  UINT8 Length;
  UINT8 DescriptorType;
  // Counts the whole configuration block, including the interface and endpoint descriptors that
  // follow, so it is normally larger than the 9 bytes of this struct.
  UINT16 TotalLength;
  UINT8 NumInterfaces;
  UINT8 ConfigurationValue;
  UINT8 Configuration;
  UINT8 Attributes;
  // In units of 2 mA for USB 2.0 devices, so 50 means 100 mA.
  UINT8 MaxPower;
};
// The fields add up to 9 bytes. Without the packing, the UINT16 member would round the size up to
// 10.
static_assert(sizeof(EFI_USB_CONFIG_DESCRIPTOR) == 9);

struct EFI_USB_INTERFACE_DESCRIPTOR {
  UINT8 Length;
  UINT8 DescriptorType;
  UINT8 InterfaceNumber;
  UINT8 AlternateSetting;
  UINT8 NumEndpoints;
  UINT8 InterfaceClass;
  UINT8 InterfaceSubClass;
  UINT8 InterfaceProtocol;
  // Index of the string that describes this interface, not its number; that is InterfaceNumber.
  UINT8 Interface;
};
static_assert(sizeof(EFI_USB_INTERFACE_DESCRIPTOR) == 9);
static_assert(offsetof(EFI_USB_INTERFACE_DESCRIPTOR, InterfaceClass) == 5);

struct EFI_USB_ENDPOINT_DESCRIPTOR {
  UINT8 Length;
  UINT8 DescriptorType;
  // Bit 7 is set for an IN endpoint and the low four bits are its number, so 0x81 is IN endpoint
  // 1. The transfer calls take this full value as DeviceEndpoint.
  UINT8 EndpointAddress;
  // The low two bits give the transfer type: 0 control, 1 isochronous, 2 bulk, 3 interrupt.
  UINT8 Attributes;
  UINT16 MaxPacketSize;
  UINT8 Interval;
};
static_assert(sizeof(EFI_USB_ENDPOINT_DESCRIPTOR) == 7);

// Length counts the two header bytes and the UTF-16LE text, which is not
// NUL-terminated.
struct EFI_USB_STRING_DESCRIPTOR {
  // The text holds (Length - 2) / 2 characters; a Length of 10 means four.
  UINT8 Length;
  UINT8 DescriptorType;
  CHAR16 String[1];
};
// The 4 bytes already include one character, so use the offset of String, not sizeof, as the
// header size.
static_assert(sizeof(EFI_USB_STRING_DESCRIPTOR) == 4);

#pragma pack(pop)

// The fixed UINT32 base keeps the argument 32 bits wide whichever compiler builds either side.
enum EFI_USB_DATA_DIRECTION : UINT32 { EfiUsbDataIn, EfiUsbDataOut, EfiUsbNoData };

struct EFI_USB_IO_PROTOCOL;

// Status carries the EFI_USB_ERR bits, so check it before using Data. Context is the pointer given
// when the transfer was submitted.
typedef EFI_STATUS(EFIAPI *EFI_ASYNC_USB_TRANSFER_CALLBACK)(VOID *Data, UINTN DataLength, VOID *Context,
                                                            UINT32 Status);

// DataLength is passed by value here, whereas the bulk and synchronous interrupt calls take a
// pointer and write back the number of bytes actually moved. Timeout is in milliseconds.
typedef EFI_STATUS(EFIAPI *EFI_USB_IO_CONTROL_TRANSFER)(EFI_USB_IO_PROTOCOL *This, EFI_USB_DEVICE_REQUEST *Request,
                                                        EFI_USB_DATA_DIRECTION Direction, UINT32 Timeout,
                                                        VOID *Data, UINTN DataLength, UINT32 *Status);
typedef EFI_STATUS(EFIAPI *EFI_USB_IO_BULK_TRANSFER)(EFI_USB_IO_PROTOCOL *This, UINT8 DeviceEndpoint, VOID *Data,
                                                     UINTN *DataLength, UINTN Timeout, UINT32 *Status);
// IsNewTransfer TRUE starts periodic polling, and FALSE cancels the transfer on that endpoint.
// Context must stay valid until the cancel, because the callback can run repeatedly.
typedef EFI_STATUS(EFIAPI *EFI_USB_IO_ASYNC_INTERRUPT_TRANSFER)(EFI_USB_IO_PROTOCOL *This, UINT8 DeviceEndpoint,
                                                                BOOLEAN IsNewTransfer, UINTN PollingInterval,
                                                                UINTN DataLength,
                                                                EFI_ASYNC_USB_TRANSFER_CALLBACK InterruptCallBack,
                                                                VOID *Context);
typedef EFI_STATUS(EFIAPI *EFI_USB_IO_SYNC_INTERRUPT_TRANSFER)(EFI_USB_IO_PROTOCOL *This, UINT8 DeviceEndpoint,
                                                               VOID *Data, UINTN *DataLength, UINTN Timeout,
                                                               UINT32 *Status);
typedef EFI_STATUS(EFIAPI *EFI_USB_IO_ISOCHRONOUS_TRANSFER)(EFI_USB_IO_PROTOCOL *This, UINT8 DeviceEndpoint,
                                                            VOID *Data, UINTN DataLength, UINT32 *Status);
typedef EFI_STATUS(EFIAPI *EFI_USB_IO_ASYNC_ISOCHRONOUS_TRANSFER)(EFI_USB_IO_PROTOCOL *This,
                                                                  UINT8 DeviceEndpoint, VOID *Data,
                                                                  UINTN DataLength,
                                                                  EFI_ASYNC_USB_TRANSFER_CALLBACK IsochronousCallBack,
                                                                  VOID *Context);
typedef EFI_STATUS(EFIAPI *EFI_USB_IO_GET_DEVICE_DESCRIPTOR)(EFI_USB_IO_PROTOCOL *This,
                                                             EFI_USB_DEVICE_DESCRIPTOR *DeviceDescriptor);
typedef EFI_STATUS(EFIAPI *EFI_USB_IO_GET_CONFIG_DESCRIPTOR)(EFI_USB_IO_PROTOCOL *This,
                                                             EFI_USB_CONFIG_DESCRIPTOR *ConfigurationDescriptor);
typedef EFI_STATUS(EFIAPI *EFI_USB_IO_GET_INTERFACE_DESCRIPTOR)(EFI_USB_IO_PROTOCOL *This,
                                                                EFI_USB_INTERFACE_DESCRIPTOR *InterfaceDescriptor);
// EndpointIndex is a zero-based position below the interface's NumEndpoints, not an endpoint
// address; the address comes back in the descriptor.
typedef EFI_STATUS(EFIAPI *EFI_USB_IO_GET_ENDPOINT_DESCRIPTOR)(EFI_USB_IO_PROTOCOL *This, UINT8 EndpointIndex,
                                                               EFI_USB_ENDPOINT_DESCRIPTOR *EndpointDescriptor);
// *String is a pool buffer with the NUL-terminated text; the caller frees it.
typedef EFI_STATUS(EFIAPI *EFI_USB_IO_GET_STRING_DESCRIPTOR)(EFI_USB_IO_PROTOCOL *This, UINT16 LangID,
                                                             UINT8 StringID, CHAR16 **String);
// *LangIDTable stays owned by the driver; TableSize is in bytes.
typedef EFI_STATUS(EFIAPI *EFI_USB_IO_GET_SUPPORTED_LANGUAGES)(EFI_USB_IO_PROTOCOL *This, UINT16 **LangIDTable,
                                                               UINT16 *TableSize);
typedef EFI_STATUS(EFIAPI *EFI_USB_IO_PORT_RESET)(EFI_USB_IO_PROTOCOL *This);

struct EFI_USB_IO_PROTOCOL {
  EFI_USB_IO_CONTROL_TRANSFER UsbControlTransfer;
  EFI_USB_IO_BULK_TRANSFER UsbBulkTransfer;
  EFI_USB_IO_ASYNC_INTERRUPT_TRANSFER UsbAsyncInterruptTransfer;
  EFI_USB_IO_SYNC_INTERRUPT_TRANSFER UsbSyncInterruptTransfer;
  EFI_USB_IO_ISOCHRONOUS_TRANSFER UsbIsochronousTransfer;
  EFI_USB_IO_ASYNC_ISOCHRONOUS_TRANSFER UsbAsyncIsochronousTransfer;
  EFI_USB_IO_GET_DEVICE_DESCRIPTOR UsbGetDeviceDescriptor;
  EFI_USB_IO_GET_CONFIG_DESCRIPTOR UsbGetConfigDescriptor;
  EFI_USB_IO_GET_INTERFACE_DESCRIPTOR UsbGetInterfaceDescriptor;
  EFI_USB_IO_GET_ENDPOINT_DESCRIPTOR UsbGetEndpointDescriptor;
  EFI_USB_IO_GET_STRING_DESCRIPTOR UsbGetStringDescriptor;
  EFI_USB_IO_GET_SUPPORTED_LANGUAGES UsbGetSupportedLanguages;
  EFI_USB_IO_PORT_RESET UsbPortReset;
};
static_assert(offsetof(EFI_USB_IO_PROTOCOL, UsbBulkTransfer) == 8);
// Six transfer entries of 8 bytes come first, so the descriptor getters begin at 48.
static_assert(offsetof(EFI_USB_IO_PROTOCOL, UsbGetDeviceDescriptor) == 48);
static_assert(offsetof(EFI_USB_IO_PROTOCOL, UsbGetConfigDescriptor) == 56);
static_assert(offsetof(EFI_USB_IO_PROTOCOL, UsbGetInterfaceDescriptor) == 64);
static_assert(offsetof(EFI_USB_IO_PROTOCOL, UsbGetEndpointDescriptor) == 72);
static_assert(offsetof(EFI_USB_IO_PROTOCOL, UsbGetStringDescriptor) == 80);
static_assert(offsetof(EFI_USB_IO_PROTOCOL, UsbGetSupportedLanguages) == 88);
static_assert(offsetof(EFI_USB_IO_PROTOCOL, UsbPortReset) == 96);
static_assert(sizeof(EFI_USB_IO_PROTOCOL) == 104);

inline EFI_GUID gEfiUsbIoProtocolGuid = EFI_USB_IO_PROTOCOL_GUID;
