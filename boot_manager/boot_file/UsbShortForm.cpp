// USB short forms: a load option that names a USB device by class (any stick
// of a vendor, any mass-storage device) or by serial number, whichever port
// it is plugged into.
#include "boot_file/BootFileShortForms.h"

#include "BaseLib.h"
#include "BaseMemoryLib.h"
#include "DevicePathLib.h"
#include "MemoryAllocationLib.h"
#include "PoolPtr.h"
#include "ProtocolLookup.h"
#include "UefiBootServicesTableLib.h"
#include "boot_file/ConnectDevices.h"
#include "boot_file/DevicePathMatch.h"

namespace {

constexpr UINT16 kAnyId = 0xFFFF;
constexpr UINT8 kAnyClass = 0xFF;
// A USB string descriptor holds at most 126 UTF-16 units.
constexpr UINTN kMaxUsbStringLength = 127;

BOOLEAN IdMatches(UINT16 Wanted, UINT16 Actual) { return Wanted == kAnyId || Wanted == Actual; }
BOOLEAN ClassMatches(UINT8 Wanted, UINT8 Actual) { return Wanted == kAnyClass || Wanted == Actual; }

BOOLEAN MatchesClassNode(EFI_USB_IO_PROTOCOL *UsbIo, const EFI_USB_DEVICE_DESCRIPTOR &Device,
                         const USB_CLASS_DEVICE_PATH *Node) {
  if (!IdMatches(Node->VendorId, Device.IdVendor) || !IdMatches(Node->ProductId, Device.IdProduct)) {
    return FALSE;
  }
  UINT8 Class = Device.DeviceClass;
  UINT8 SubClass = Device.DeviceSubClass;
  UINT8 Protocol = Device.DeviceProtocol;
  // Device class 0: each interface states its own class.
  if (Class == 0) {
    EFI_USB_INTERFACE_DESCRIPTOR Interface;
    if (EFI_ERROR(UsbIo->UsbGetInterfaceDescriptor(UsbIo, &Interface))) {
      return FALSE;
    }
    Class = Interface.InterfaceClass;
    SubClass = Interface.InterfaceSubClass;
    Protocol = Interface.InterfaceProtocol;
  }
  return ClassMatches(Node->DeviceClass, Class) && ClassMatches(Node->DeviceSubClass, SubClass) &&
         ClassMatches(Node->DeviceProtocol, Protocol);
}

// TRUE when Serial (a NUL-terminated pool string from the USB driver) ends with
// the Length characters at Wanted (unaligned node bytes).
BOOLEAN EndsWith(const CHAR16 *Serial, const UINT8 *Wanted, UINTN Length) {
  UINTN SerialLength = StrnLenS(Serial, kMaxUsbStringLength);
  return SerialLength >= Length &&
         CompareMem(Serial + (SerialLength - Length), Wanted, Length * sizeof(CHAR16)) == 0;
}

BOOLEAN MatchesWwidNode(EFI_USB_IO_PROTOCOL *UsbIo, const EFI_USB_DEVICE_DESCRIPTOR &Device,
                        const USB_WWID_DEVICE_PATH *Node, UINTN NodeLength) {
  EFI_USB_INTERFACE_DESCRIPTOR Interface;
  if (Node->VendorId != Device.IdVendor || Node->ProductId != Device.IdProduct ||
      EFI_ERROR(UsbIo->UsbGetInterfaceDescriptor(UsbIo, &Interface)) ||
      Node->InterfaceNumber != Interface.InterfaceNumber || Device.StrSerialNumber == 0) {
    return FALSE;
  }
  // The serial number fills the rest of the node; a terminating NUL, if the
  // writer stored one, is not part of it.
  const UINT8 *Wanted = (const UINT8 *)Node + sizeof(USB_WWID_DEVICE_PATH);
  UINTN Length = (NodeLength - sizeof(USB_WWID_DEVICE_PATH)) / sizeof(CHAR16);
  if (Length > 0 && Wanted[(Length - 1) * 2] == 0 && Wanted[(Length - 1) * 2 + 1] == 0) {
    Length--;
  }
  UINT16 *Languages = NULL;
  UINT16 TableSize = 0;
  if (EFI_ERROR(UsbIo->UsbGetSupportedLanguages(UsbIo, &Languages, &TableSize)) || Languages == NULL) {
    return FALSE;
  }
  // The language table stays the driver's.
  for (UINTN Index = 0; Index < TableSize / sizeof(UINT16); Index++) {
    UINT16 Language;
    CopyMem(&Language, (const UINT8 *)Languages + Index * sizeof(UINT16), sizeof(Language));
    PoolPtr<CHAR16> Serial;
    if (EFI_ERROR(UsbIo->UsbGetStringDescriptor(UsbIo, Language, Device.StrSerialNumber, Serial.out())) ||
        !Serial) {
      continue;
    }
    if (EndsWith(Serial.get(), Wanted, Length)) {
      return TRUE;
    }
  }
  return FALSE;
}

// Tries each USB device below Prefix (PrefixLength bytes of Path) that the
// node names, in LocateHandleBuffer's order, until one yields the file;
// *Loaded receives the path that did.
VOID *LoadFromMatchingDevices(const EFI_DEVICE_PATH_PROTOCOL *Path, UINTN PrefixLength,
                              const EFI_DEVICE_PATH_PROTOCOL *UsbNode, UINTN *FileSize, UINTN Depth,
                              EFI_DEVICE_PATH_PROTOCOL **Loaded) {
  const EFI_DEVICE_PATH_PROTOCOL *Rest = NextDevicePathNode(UsbNode);
  VOID *Buffer = NULL;
  FindHandle(&gEfiUsbIoProtocolGuid, [&](EFI_HANDLE Handle) -> BOOLEAN {
    EFI_DEVICE_PATH_PROTOCOL *Device = DevicePathFromHandle(Handle);
    if (Device == NULL || !DevicePathBeginsWithBytes(Device, Path, PrefixLength) ||
        !UsbDeviceMatchesNode(HandleInterface<EFI_USB_IO_PROTOCOL>(Handle, &gEfiUsbIoProtocolGuid), UsbNode)) {
      return FALSE;
    }
    EFI_DEVICE_PATH_PROTOCOL *Candidate = AppendDevicePath(Device, Rest);
    if (Candidate == NULL) {
      return FALSE;
    }
    Buffer = LoadBootFileAtDepth(&Candidate, FileSize, Depth + 1);
    if (Buffer == NULL) {
      FreePool(Candidate);  // NULL already when the load gave it up
      return FALSE;
    }
    *Loaded = Candidate;
    return TRUE;
  });
  return Buffer;
}

}  // namespace

const EFI_DEVICE_PATH_PROTOCOL *FindUsbShortFormNode(const EFI_DEVICE_PATH_PROTOCOL *Path) {
  for (const EFI_DEVICE_PATH_PROTOCOL *Node = Path; Node != NULL && !IsDevicePathEndType(Node);
       Node = NextDevicePathNode(Node)) {
    if (DevicePathNodeLength(Node) < sizeof(EFI_DEVICE_PATH_PROTOCOL)) {
      return NULL;
    }
    if (DevicePathType(Node) == MESSAGING_DEVICE_PATH &&
        (DevicePathSubType(Node) == MSG_USB_CLASS_DP || DevicePathSubType(Node) == MSG_USB_WWID_DP)) {
      return Node;
    }
  }
  return NULL;
}

BOOLEAN UsbDeviceMatchesNode(EFI_USB_IO_PROTOCOL *UsbIo, const EFI_DEVICE_PATH_PROTOCOL *UsbNode) {
  EFI_USB_DEVICE_DESCRIPTOR Device;
  if (UsbIo == NULL || UsbNode == NULL || EFI_ERROR(UsbIo->UsbGetDeviceDescriptor(UsbIo, &Device))) {
    return FALSE;
  }
  UINTN Length = DevicePathNodeLength(UsbNode);
  if (DevicePathSubType(UsbNode) == MSG_USB_CLASS_DP && Length >= sizeof(USB_CLASS_DEVICE_PATH)) {
    return MatchesClassNode(UsbIo, Device, (const USB_CLASS_DEVICE_PATH *)UsbNode);
  }
  if (DevicePathSubType(UsbNode) == MSG_USB_WWID_DP && Length >= sizeof(USB_WWID_DEVICE_PATH)) {
    return MatchesWwidNode(UsbIo, Device, (const USB_WWID_DEVICE_PATH *)UsbNode, Length);
  }
  return FALSE;
}

VOID *LoadUsbShortForm(EFI_DEVICE_PATH_PROTOCOL **DevicePath, const EFI_DEVICE_PATH_PROTOCOL *UsbNode,
                       UINTN *FileSize, UINTN Depth) {
  EFI_DEVICE_PATH_PROTOCOL *Path = *DevicePath;
  UINTN PrefixLength = (UINTN)((const UINT8 *)UsbNode - (const UINT8 *)Path);
  EFI_DEVICE_PATH_PROTOCOL *Loaded = NULL;
  VOID *Buffer = LoadFromMatchingDevices(Path, PrefixLength, UsbNode, FileSize, Depth, &Loaded);
  if (Buffer == NULL && PrefixLength == 0) {
    // A path that is nothing but the USB node may name a device whose host
    // controller has not been connected far enough to enumerate it; the bus
    // driver takes the node as the device to produce.
    ConnectUsbHostControllersWith(Path, FALSE);
    Buffer = LoadFromMatchingDevices(Path, PrefixLength, UsbNode, FileSize, Depth, &Loaded);
  }
  FreePool(Path);
  *DevicePath = Loaded;
  return Buffer;
}
