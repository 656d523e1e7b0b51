// Device path nodes (UEFI 2.10, chapter 10). A device path is a list of
// variable-length nodes, each starting with a four-byte header, ended by an
// end-entire node. Nodes sit at any byte offset inside a path (firmware
// packs them back to back, and stored load options and console variables are
// copied around as bytes), so every node structure is byte-packed and code
// must never rely on a node's natural alignment.
#pragma once

#include "UefiBaseType.h"

// ---- Node types and subtypes (UEFI 2.10, section 10.3) ----------------------

#define HARDWARE_DEVICE_PATH 0x01
// A subtype has meaning only together with its type: 0x01 is PCI here but ACPI_DP under
// ACPI_DEVICE_PATH. Code must compare both header bytes before it picks a node structure.
#define HW_PCI_DP 0x01
#define HW_PCCARD_DP 0x02
#define HW_MEMMAP_DP 0x03
#define HW_VENDOR_DP 0x04
#define HW_CONTROLLER_DP 0x05
#define HW_BMC_DP 0x06

#define ACPI_DEVICE_PATH 0x02
#define ACPI_DP 0x01
#define ACPI_EXTENDED_DP 0x02
#define ACPI_ADR_DP 0x03
#define ACPI_NVDIMM_DP 0x04

// The subtypes below are the numbers UEFI assigns and are stored in paths outside the program, so
// they cannot be renumbered; the jump from 0x06 to 0x09 has to stay.
#define MESSAGING_DEVICE_PATH 0x03
#define MSG_ATAPI_DP 0x01
#define MSG_SCSI_DP 0x02
#define MSG_FIBRECHANNEL_DP 0x03
#define MSG_1394_DP 0x04
#define MSG_USB_DP 0x05
#define MSG_I2O_DP 0x06
#define MSG_INFINIBAND_DP 0x09
// One subtype covers many kinds of node. The GUID after the header tells them apart, for example a
// VT100+ terminal from a SAS address.
#define MSG_VENDOR_DP 0x0A
#define MSG_MAC_ADDR_DP 0x0B
#define MSG_IPv4_DP 0x0C
#define MSG_IPv6_DP 0x0D
#define MSG_UART_DP 0x0E
#define MSG_USB_CLASS_DP 0x0F
#define MSG_USB_WWID_DP 0x10
#define MSG_DEVICE_LOGICAL_UNIT_DP 0x11
#define MSG_SATA_DP 0x12
#define MSG_ISCSI_DP 0x13
#define MSG_VLAN_DP 0x14
#define MSG_FIBRECHANNELEX_DP 0x15
#define MSG_SASEX_DP 0x16
#define MSG_NVME_NAMESPACE_DP 0x17
#define MSG_URI_DP 0x18
#define MSG_UFS_DP 0x19
#define MSG_SD_DP 0x1A
#define MSG_BLUETOOTH_DP 0x1B
#define MSG_WIFI_DP 0x1C
#define MSG_EMMC_DP 0x1D
#define MSG_BLUETOOTH_LE_DP 0x1E
#define MSG_DNS_DP 0x1F
#define MSG_NVDIMM_NAMESPACE_DP 0x20
#define MSG_REST_SERVICE_DP 0x21
#define MSG_NVMEOF_NAMESPACE_DP 0x22

#define MEDIA_DEVICE_PATH 0x04
#define MEDIA_HARDDRIVE_DP 0x01
#define MEDIA_CDROM_DP 0x02
#define MEDIA_VENDOR_DP 0x03
#define MEDIA_FILEPATH_DP 0x04
#define MEDIA_PROTOCOL_DP 0x05
#define MEDIA_PIWG_FW_FILE_DP 0x06
#define MEDIA_PIWG_FW_VOL_DP 0x07
#define MEDIA_RELATIVE_OFFSET_RANGE_DP 0x08
#define MEDIA_RAM_DISK_DP 0x09

#define BBS_DEVICE_PATH 0x05
#define BBS_BBS_DP 0x01

#define END_DEVICE_PATH_TYPE 0x7F
// Ends the whole path, whereas subtype 0x01 ends just one instance of a multi-instance path and
// another instance follows. A walk that stops at the type byte alone would miss the later
// instances.
#define END_ENTIRE_DEVICE_PATH_SUBTYPE 0xFF
#define END_INSTANCE_DEVICE_PATH_SUBTYPE 0x01
// An end node is a bare header with no payload, so its length equals
// sizeof(EFI_DEVICE_PATH_PROTOCOL).
#define END_DEVICE_PATH_LENGTH 4

// ---- ACPI identifiers ------------------------------------------------------

// A compressed EISA id stores the three-letter vendor code in the low word
// and the product number in the high word; "PNP" is 0x41D0.
#define PNP_EISA_ID_CONST 0x41D0
// Num is widened to UINT32 before the shift, since a product number of 0x8000 or more would
// overflow a signed int. Name is not masked, so it must fit in 16 bits. For PNP0A03 the result is
// 0x0A0341D0.
#define EISA_ID(Name, Num) ((UINT32)((Name) | ((UINT32)(Num) << 16)))
#define EISA_PNP_ID(PNPId) (EISA_ID(PNP_EISA_ID_CONST, (PNPId)))
#define EFI_PNP_ID(PNPId) EISA_PNP_ID(PNPId)
// Gives the product number back: 0x0A0341D0 >> 16 is 0x0A03. Id should be an unsigned 32-bit
// value, as a negative signed one would bring in sign bits.
#define EISA_ID_TO_NUM(Id) ((Id) >> 16)
// Keeps the vendor half of an id, so that (Id & PNP_EISA_ID_MASK) == PNP_EISA_ID_CONST recognises
// PNP devices whatever their product number.
#define PNP_EISA_ID_MASK 0xFFFF

// ACPI _ADR display output encoding used in ACPI_ADR_DEVICE_PATH.
#define ACPI_DISPLAY_ADR(DeviceIdScheme, HeadId, NonVgaOutput, BiosCanDetect, VendorInfo, Type, Port, Index) \
  ((UINT32)((((DeviceIdScheme)&0x1) << 31) | (((HeadId)&0x7) << 18) | (((NonVgaOutput)&0x1) << 17) |    \
            (((BiosCanDetect)&0x1) << 16) | (((VendorInfo)&0xF) << 12) | (((Type)&0xF) << 8) |             \
            (((Port)&0xF) << 4) | ((Index)&0xF)))

// ---- Hard drive node values ------------------------------------------------

#define MBR_TYPE_PCAT 0x01
// MBRType values tell which partitioning scheme the disk uses; they are separate from the
// SignatureType values below, although both sets use 1 and 2.
#define MBR_TYPE_EFI_PARTITION_TABLE_HEADER 0x02

// SignatureType selects how the 16 Signature bytes of a hard drive node are read: not at all, as a
// 32-bit MBR signature, or as a partition GUID.
#define NO_DISK_SIGNATURE 0x00
#define SIGNATURE_TYPE_MBR 0x01
#define SIGNATURE_TYPE_GUID 0x02

// ---- BBS node device types -------------------------------------------------

#define BBS_TYPE_FLOPPY 0x01
#define BBS_TYPE_HARDDRIVE 0x02
#define BBS_TYPE_CDROM 0x03
#define BBS_TYPE_PCMCIA 0x04
#define BBS_TYPE_USB 0x05
#define BBS_TYPE_EMBEDDED_NETWORK 0x06
#define BBS_TYPE_BEV 0x80
#define BBS_TYPE_UNKNOWN 0xFF

// ---- UART node values ------------------------------------------------------

#define UART_PARITY_DEFAULT 0
// No parity is 1, not 0. A zeroed Parity field therefore asks for the default setting instead of
// switching parity off.
#define UART_PARITY_NONE 1
#define UART_PARITY_EVEN 2
#define UART_PARITY_ODD 3
#define UART_PARITY_MARK 4
#define UART_PARITY_SPACE 5

#define UART_STOP_BITS_DEFAULT 0
// These are codes, not counts: 1 means one stop bit, but 2 means one and a half and 3 means two.
#define UART_STOP_BITS_1 1
#define UART_STOP_BITS_1_5 2
#define UART_STOP_BITS_2 3

// ---- Vendor-defined messaging GUIDs ----------------------------------------

#define DEVICE_PATH_MESSAGING_PC_ANSI \
  { 0xe0c14753, 0xf9be, 0x11d2, { 0x9a, 0x0c, 0x00, 0x90, 0x27, 0x3f, 0xc1, 0x4d } }
// These GUID macros expand to brace lists, so they work as initialisers, also for a GUID member
// nested in a node, but not as ordinary expressions to compare or pass by address. The variables
// below serve that purpose.
#define DEVICE_PATH_MESSAGING_VT_100 \
  { 0xdfa66065, 0xb419, 0x11d3, { 0x9a, 0x2d, 0x00, 0x90, 0x27, 0x3f, 0xc1, 0x4d } }
#define DEVICE_PATH_MESSAGING_VT_100_PLUS \
  { 0x7baec70b, 0x57e0, 0x4c76, { 0x8e, 0x87, 0x2f, 0x9e, 0x28, 0x08, 0x83, 0x43 } }
#define DEVICE_PATH_MESSAGING_VT_UTF8 \
  { 0xad15a0d6, 0x8bec, 0x4acf, { 0xa0, 0x73, 0xd0, 0x1d, 0xe7, 0x7e, 0x2d, 0x88 } }
#define DEVICE_PATH_MESSAGING_UART_FLOW_CONTROL \
  { 0x37499a9d, 0x542f, 0x4c89, { 0xa0, 0x26, 0x35, 0xda, 0x14, 0x20, 0x94, 0xe4 } }
#define DEVICE_PATH_MESSAGING_SAS \
  { 0xd487ddb4, 0x008b, 0x11d9, { 0xaf, 0xdc, 0x00, 0x10, 0x83, 0xff, 0xca, 0x4d } }

// Inline variables give the program one shared object for each GUID, however many source files
// include this header, so no separate definition is needed.
inline EFI_GUID gEfiPcAnsiGuid = DEVICE_PATH_MESSAGING_PC_ANSI;
inline EFI_GUID gEfiVT100Guid = DEVICE_PATH_MESSAGING_VT_100;
inline EFI_GUID gEfiVT100PlusGuid = DEVICE_PATH_MESSAGING_VT_100_PLUS;
inline EFI_GUID gEfiVTUTF8Guid = DEVICE_PATH_MESSAGING_VT_UTF8;
// Despite its name this holds the flow control GUID. A plain UART node carries no GUID and is
// recognised by subtype MSG_UART_DP.
inline EFI_GUID gEfiUartDevicePathGuid = DEVICE_PATH_MESSAGING_UART_FLOW_CONTROL;
inline EFI_GUID gEfiSasDevicePathGuid = DEVICE_PATH_MESSAGING_SAS;

// ---- Node structures --------------------------------------------------------

#pragma pack(push, 1)

// Every node starts with this header; Length (little endian, split into two
// bytes so that the header has no alignment) counts the header itself.
struct EFI_DEVICE_PATH_PROTOCOL {
  // Type and SubType together select the structure that overlays the node.
  UINT8 Type;
  UINT8 SubType;
  // The value is Length[0] | Length[1] << 8, so 300 is stored as 0x2C, 0x01. Adding it to the
  // node's address gives the next node; a value below 4 cannot be valid, and 0 would keep a walk
  // on the same node forever.
  UINT8 Length[2];
};
// Payload offsets in the node structures below count from these four bytes, so a change of size
// here would shift every field.
static_assert(sizeof(EFI_DEVICE_PATH_PROTOCOL) == 4);
typedef EFI_DEVICE_PATH_PROTOCOL EFI_DEVICE_PATH;

// Hardware (type 1).

struct PCI_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  // Function comes before Device, the reverse of the usual device, function notation. Positional
  // initialisers have to follow this order.
  UINT8 Function;
  UINT8 Device;
};
static_assert(sizeof(PCI_DEVICE_PATH) == 6);
static_assert(offsetof(PCI_DEVICE_PATH, Function) == 4);
static_assert(offsetof(PCI_DEVICE_PATH, Device) == 5);

struct PCCARD_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 FunctionNumber;
};
static_assert(sizeof(PCCARD_DEVICE_PATH) == 5);

struct MEMMAP_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 MemoryType;
  EFI_PHYSICAL_ADDRESS StartingAddress;
  EFI_PHYSICAL_ADDRESS EndingAddress;
};
// 4 + 4 + 8 + 8 = 24. The addresses fall on multiples of 8 within the node, but the node itself
// may start anywhere, so they can still be misaligned in memory.
static_assert(sizeof(MEMMAP_DEVICE_PATH) == 24);
static_assert(offsetof(MEMMAP_DEVICE_PATH, StartingAddress) == 8);
static_assert(offsetof(MEMMAP_DEVICE_PATH, EndingAddress) == 16);

// Vendor node; the same layout serves hardware (1/4), messaging (3/10) and
// media (4/3) vendor nodes. Vendor data may follow the GUID.
struct VENDOR_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  // Determines the meaning of the bytes after it. There are Length - 20 of them, and none when
  // Length is 20.
  EFI_GUID Guid;
};
static_assert(sizeof(VENDOR_DEVICE_PATH) == 20);
static_assert(offsetof(VENDOR_DEVICE_PATH, Guid) == 4);

struct CONTROLLER_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 ControllerNumber;
};
static_assert(sizeof(CONTROLLER_DEVICE_PATH) == 8);

struct BMC_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 InterfaceType;
  // Starts at offset 5, so the 64-bit address is declared as bytes and has to be assembled or
  // copied out.
  UINT8 BaseAddress[8];
};
static_assert(sizeof(BMC_DEVICE_PATH) == 13);

// ACPI (type 2).

struct ACPI_HID_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  // A compressed EISA id as built by EISA_PNP_ID, for example 0x0A0341D0 for a PNP0A03 root
  // bridge.
  UINT32 HID;
  // Distinguishes devices that share the same HID, such as several root bridges.
  UINT32 UID;
};
static_assert(sizeof(ACPI_HID_DEVICE_PATH) == 12);
static_assert(offsetof(ACPI_HID_DEVICE_PATH, HID) == 4);
static_assert(offsetof(ACPI_HID_DEVICE_PATH, UID) == 8);

// Followed by three NUL-terminated ASCII strings: HIDSTR, UIDSTR, CIDSTR.
struct ACPI_EXTENDED_HID_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 HID;
  UINT32 UID;
  UINT32 CID;
};
// The strings begin at offset 16. With all three empty only their NULs remain, so a well-formed
// node has at least 19 bytes.
static_assert(sizeof(ACPI_EXTENDED_HID_DEVICE_PATH) == 16);
static_assert(offsetof(ACPI_EXTENDED_HID_DEVICE_PATH, CID) == 12);

// Additional _ADR values may follow the first one (Length says how many).
struct ACPI_ADR_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 ADR;
};
// The node holds (Length - 4) / 4 values: 8 means one and 12 means two. sizeof covers the first
// value only.
static_assert(sizeof(ACPI_ADR_DEVICE_PATH) == 8);

struct ACPI_NVDIMM_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 NFITDeviceHandle;
};
static_assert(sizeof(ACPI_NVDIMM_DEVICE_PATH) == 8);

// Messaging (type 3).

struct ATAPI_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 PrimarySecondary;
  UINT8 SlaveMaster;
  UINT16 Lun;
};
static_assert(sizeof(ATAPI_DEVICE_PATH) == 8);
static_assert(offsetof(ATAPI_DEVICE_PATH, Lun) == 6);

struct SCSI_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT16 Pun;
  UINT16 Lun;
};
static_assert(sizeof(SCSI_DEVICE_PATH) == 8);

struct FIBRECHANNEL_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 Reserved;
  UINT64 WWN;
  UINT64 Lun;
};
// 4 + 4 + 8 + 8 = 24; Reserved places WWN at offset 8 and Lun at 16.
static_assert(sizeof(FIBRECHANNEL_DEVICE_PATH) == 24);

struct FIBRECHANNELEX_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 Reserved;
  // Same offsets as in the older Fibre Channel node, but WWN and Lun are byte arrays, so their
  // bytes are taken in stored order and not as little-endian integers. The subtype says which
  // reading applies.
  UINT8 WWN[8];
  UINT8 Lun[8];
};
static_assert(sizeof(FIBRECHANNELEX_DEVICE_PATH) == 24);

struct F1394_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 Reserved;
  UINT64 Guid;
};
static_assert(sizeof(F1394_DEVICE_PATH) == 16);

struct USB_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  // Names a single hop. A device behind hubs has one USB node for each port on the way, so the
  // order of the nodes is part of its address.
  UINT8 ParentPortNumber;
  UINT8 InterfaceNumber;
};
static_assert(sizeof(USB_DEVICE_PATH) == 6);
static_assert(offsetof(USB_DEVICE_PATH, ParentPortNumber) == 4);
static_assert(offsetof(USB_DEVICE_PATH, InterfaceNumber) == 5);

// 0xFFFF in VendorId/ProductId and 0xFF in the class triple match any device.
struct USB_CLASS_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  // These fields describe which devices to accept, not where one is attached, so a path with this
  // node cannot be compared byte for byte with the full path of a real keyboard.
  UINT16 VendorId;
  UINT16 ProductId;
  UINT8 DeviceClass;
  UINT8 DeviceSubClass;
  UINT8 DeviceProtocol;
};
static_assert(sizeof(USB_CLASS_DEVICE_PATH) == 11);
static_assert(offsetof(USB_CLASS_DEVICE_PATH, VendorId) == 4);
static_assert(offsetof(USB_CLASS_DEVICE_PATH, ProductId) == 6);
static_assert(offsetof(USB_CLASS_DEVICE_PATH, DeviceClass) == 8);
static_assert(offsetof(USB_CLASS_DEVICE_PATH, DeviceSubClass) == 9);
static_assert(offsetof(USB_CLASS_DEVICE_PATH, DeviceProtocol) == 10);

// Followed by the serial number as CHAR16s, (Length - 10) / 2 of them; the
// string is not necessarily NUL-terminated.
struct USB_WWID_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT16 InterfaceNumber;
  UINT16 VendorId;
  UINT16 ProductId;
};
// The serial number starts at offset 10. A Length of 26 means (26 - 10) / 2 = 8 characters, and a
// reader must count them instead of looking for a NUL.
static_assert(sizeof(USB_WWID_DEVICE_PATH) == 10);
static_assert(offsetof(USB_WWID_DEVICE_PATH, InterfaceNumber) == 4);
static_assert(offsetof(USB_WWID_DEVICE_PATH, VendorId) == 6);
static_assert(offsetof(USB_WWID_DEVICE_PATH, ProductId) == 8);

struct DEVICE_LOGICAL_UNIT_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 Lun;
};
static_assert(sizeof(DEVICE_LOGICAL_UNIT_DEVICE_PATH) == 5);

struct I2O_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 Tid;
};
static_assert(sizeof(I2O_DEVICE_PATH) == 8);

struct INFINIBAND_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 ResourceFlags;
  UINT8 PortGid[16];
  UINT64 ServiceId;
  UINT64 TargetPortId;
  UINT64 DeviceId;
};
// 4 + 4 + 16 + 8 + 8 + 8 = 48, with the three 64-bit ids at offsets 24, 32 and 40.
static_assert(sizeof(INFINIBAND_DEVICE_PATH) == 48);

struct MAC_ADDR_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  // The field takes 32 bytes whatever the length of the hardware address, which is why IfType sits
  // at 36. A six-byte Ethernet address leaves the remainder as filler.
  EFI_MAC_ADDRESS MacAddress;
  UINT8 IfType;
};
static_assert(sizeof(MAC_ADDR_DEVICE_PATH) == 37);
static_assert(offsetof(MAC_ADDR_DEVICE_PATH, IfType) == 36);

struct IPv4_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  EFI_IPv4_ADDRESS LocalIpAddress;
  EFI_IPv4_ADDRESS RemoteIpAddress;
  UINT16 LocalPort;
  UINT16 RemotePort;
  UINT16 Protocol;
  // This single byte puts the two addresses after it at the odd offsets 19 and 23, and the whole
  // node at 27 bytes. Without packing the compiler could move them.
  BOOLEAN StaticIpAddress;
  EFI_IPv4_ADDRESS GatewayIpAddress;
  EFI_IPv4_ADDRESS SubnetMask;
};
static_assert(sizeof(IPv4_DEVICE_PATH) == 27);
static_assert(offsetof(IPv4_DEVICE_PATH, LocalPort) == 12);
static_assert(offsetof(IPv4_DEVICE_PATH, StaticIpAddress) == 18);
static_assert(offsetof(IPv4_DEVICE_PATH, GatewayIpAddress) == 19);
static_assert(offsetof(IPv4_DEVICE_PATH, SubnetMask) == 23);

struct IPv6_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  EFI_IPv6_ADDRESS LocalIpAddress;
  EFI_IPv6_ADDRESS RemoteIpAddress;
  UINT16 LocalPort;
  UINT16 RemotePort;
  UINT16 Protocol;
  // The origin and prefix length take the place of the static flag and subnet mask in the IPv4
  // node. The two bytes fill offsets 42 and 43, so the gateway starts at 44, and the node is 60
  // bytes long.
  UINT8 IpAddressOrigin;
  UINT8 PrefixLength;
  EFI_IPv6_ADDRESS GatewayIpAddress;
};
static_assert(sizeof(IPv6_DEVICE_PATH) == 60);
static_assert(offsetof(IPv6_DEVICE_PATH, LocalPort) == 36);
static_assert(offsetof(IPv6_DEVICE_PATH, IpAddressOrigin) == 42);
static_assert(offsetof(IPv6_DEVICE_PATH, GatewayIpAddress) == 44);

struct VLAN_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT16 VlanId;
};
static_assert(sizeof(VLAN_DEVICE_PATH) == 6);

struct UART_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  // Keeps BaudRate at offset 8. It is part of the stored node, so positional initialisers must
  // supply a value for it.
  UINT32 Reserved;
  UINT64 BaudRate;
  UINT8 DataBits;
  // Takes a UART_PARITY_ code, and StopBits below takes a UART_STOP_BITS_ code; DataBits above is
  // a plain count such as 8.
  UINT8 Parity;
  UINT8 StopBits;
};
// 4 + 4 + 8 + 3 = 19. The odd size means that the node after a UART node often starts at an odd
// address, which is harmless only because the structures are packed.
static_assert(sizeof(UART_DEVICE_PATH) == 19);
static_assert(offsetof(UART_DEVICE_PATH, BaudRate) == 8);
static_assert(offsetof(UART_DEVICE_PATH, DataBits) == 16);
static_assert(offsetof(UART_DEVICE_PATH, StopBits) == 18);

// Masks for FlowControlMap in the node below; a map of 0 selects neither method.
#define UART_FLOW_CONTROL_HARDWARE 0x00000001
#define UART_FLOW_CONTROL_XON_XOFF 0x00000010

// A messaging vendor node with DEVICE_PATH_MESSAGING_UART_FLOW_CONTROL.
struct UART_FLOW_CONTROL_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  // Has to be compared before FlowControlMap is read, because the header's type and subtype are
  // the same for any messaging vendor node.
  EFI_GUID Guid;
  UINT32 FlowControlMap;
};
static_assert(sizeof(UART_FLOW_CONTROL_DEVICE_PATH) == 24);

// A messaging vendor node with DEVICE_PATH_MESSAGING_SAS.
struct SAS_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  EFI_GUID Guid;
  UINT32 Reserved;
  UINT64 SasAddress;
  UINT64 Lun;
  UINT16 DeviceTopology;
  UINT16 RelativeTargetPort;
};
// 4 + 16 + 4 + 8 + 8 + 2 + 2 = 44. The first 20 bytes match VENDOR_DEVICE_PATH, so the GUID can be
// checked through that type first.
static_assert(sizeof(SAS_DEVICE_PATH) == 44);

struct SASEX_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  // This variant has its own subtype, MSG_SASEX_DP, and so needs neither the GUID nor the reserved
  // field. That makes it 20 bytes shorter than the vendor form: 24 against 44. Address and Lun are
  // byte arrays here, not integers.
  UINT8 SasAddress[8];
  UINT8 Lun[8];
  UINT16 DeviceTopology;
  UINT16 RelativeTargetPort;
};
static_assert(sizeof(SASEX_DEVICE_PATH) == 24);

struct SATA_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT16 HBAPortNumber;
  // Holds SATA_NO_PORT_MULTIPLIER for a directly attached drive. 0 is a real multiplier port, so
  // it must not be used to mean none.
  UINT16 PortMultiplierPortNumber;
  UINT16 Lun;
};
static_assert(sizeof(SATA_DEVICE_PATH) == 10);
static_assert(offsetof(SATA_DEVICE_PATH, HBAPortNumber) == 4);
static_assert(offsetof(SATA_DEVICE_PATH, PortMultiplierPortNumber) == 6);
static_assert(offsetof(SATA_DEVICE_PATH, Lun) == 8);

// PortMultiplierPortNumber 0xFFFF: the device is attached to the HBA port
// directly, without a port multiplier.
#define SATA_NO_PORT_MULTIPLIER 0xFFFF

// Followed by the iSCSI target name (ASCII, not NUL-terminated).
struct ISCSI_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT16 NetworkProtocol;
  UINT16 LoginOption;
  UINT64 Lun;
  UINT16 TargetPortalGroupTag;
};
// 4 + 2 + 2 + 8 + 2 = 18. The target name takes the other Length - 18 bytes, so it must be copied
// by count.
static_assert(sizeof(ISCSI_DEVICE_PATH) == 18);

struct NVME_NAMESPACE_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 NamespaceId;
  // Only 64 bits wide despite the name, so it cannot hold a 128-bit UUID.
  UINT64 NamespaceUuid;
};
static_assert(sizeof(NVME_NAMESPACE_DEVICE_PATH) == 16);
static_assert(offsetof(NVME_NAMESPACE_DEVICE_PATH, NamespaceId) == 4);
static_assert(offsetof(NVME_NAMESPACE_DEVICE_PATH, NamespaceUuid) == 8);

// Followed by the URI (ASCII, Length - 4 bytes, not NUL-terminated).
struct URI_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
};
// The node has no fixed payload; a Length of 4 stands for an empty URI.
static_assert(sizeof(URI_DEVICE_PATH) == 4);

struct UFS_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 Pun;
  UINT8 Lun;
};
static_assert(sizeof(UFS_DEVICE_PATH) == 6);

struct SD_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 SlotNumber;
};
static_assert(sizeof(SD_DEVICE_PATH) == 5);

struct EMMC_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  // Same layout as the SD node above. Only the subtype, 0x1D here and 0x1A there, tells the two
  // apart.
  UINT8 SlotNumber;
};
static_assert(sizeof(EMMC_DEVICE_PATH) == 5);

struct BLUETOOTH_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 BD_ADDR[6];
};
static_assert(sizeof(BLUETOOTH_DEVICE_PATH) == 10);

struct WIFI_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  // Fixed at 32 bytes, the longest SSID that Wi-Fi permits. A name of full length leaves no room
  // for a NUL, so a reader must stop after 32 bytes.
  UINT8 SSId[32];
};
static_assert(sizeof(WIFI_DEVICE_PATH) == 36);

struct BLUETOOTH_LE_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 Address[6];
  // The address type is what the classic Bluetooth node lacks; it makes this one 11 bytes instead
  // of 10.
  UINT8 Type;
};
static_assert(sizeof(BLUETOOTH_LE_DEVICE_PATH) == 11);

// Followed by the server addresses (IPv4 or IPv6 by IsIPv6).
struct DNS_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  // Must be read first, since it decides how the addresses from offset 5 onwards are interpreted.
  UINT8 IsIPv6;
};
static_assert(sizeof(DNS_DEVICE_PATH) == 5);

struct NVDIMM_NAMESPACE_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  EFI_GUID Uuid;
};
static_assert(sizeof(NVDIMM_NAMESPACE_DEVICE_PATH) == 20);

struct REST_SERVICE_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 RESTService;
  UINT8 AccessMode;
};
static_assert(sizeof(REST_SERVICE_DEVICE_PATH) == 6);

// Followed by the subsystem NQN (ASCII, NUL-terminated).
struct NVMEOF_NAMESPACE_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 NamespaceIdType;
  // How these 16 bytes are read depends on NamespaceIdType. The subsystem NQN starts right after
  // them, at offset 21.
  UINT8 NamespaceId[16];
};
static_assert(sizeof(NVMEOF_NAMESPACE_DEVICE_PATH) == 21);

// Media (type 4).

struct HARDDRIVE_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  // With the signature this identifies a partition independently of the controller, which is why a
  // stored boot option may begin with a hard drive node.
  UINT32 PartitionNumber;
  // Start and size are counted in logical blocks, not bytes, so the block size of the disk is
  // needed to turn them into byte offsets.
  UINT64 PartitionStart;
  UINT64 PartitionSize;
  // Sized for a GUID. An MBR signature uses just the first four bytes, and SignatureType says
  // which form is present.
  UINT8 Signature[16];
  UINT8 MBRType;
  UINT8 SignatureType;
};
// 4 + 4 + 8 + 8 + 16 + 1 + 1 = 42. Natural alignment would round this up to 48 and no longer match
// the length in stored nodes.
static_assert(sizeof(HARDDRIVE_DEVICE_PATH) == 42);
static_assert(offsetof(HARDDRIVE_DEVICE_PATH, PartitionNumber) == 4);
static_assert(offsetof(HARDDRIVE_DEVICE_PATH, PartitionStart) == 8);
static_assert(offsetof(HARDDRIVE_DEVICE_PATH, PartitionSize) == 16);
static_assert(offsetof(HARDDRIVE_DEVICE_PATH, Signature) == 24);
static_assert(offsetof(HARDDRIVE_DEVICE_PATH, MBRType) == 40);
static_assert(offsetof(HARDDRIVE_DEVICE_PATH, SignatureType) == 41);

struct CDROM_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  // Refers to an entry of the El Torito boot catalog on the disc, not to a partition number.
  UINT32 BootEntry;
  UINT64 PartitionStart;
  UINT64 PartitionSize;
};
static_assert(sizeof(CDROM_DEVICE_PATH) == 24);
static_assert(offsetof(CDROM_DEVICE_PATH, PartitionStart) == 8);

// PathName is a NUL-terminated CHAR16 string filling the rest of the node;
// the declared element only names where it starts.
struct FILEPATH_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  CHAR16 PathName[1];
};
static_assert(offsetof(FILEPATH_DEVICE_PATH, PathName) == 4);
// Use this instead of sizeof when computing a node's length, because sizeof already counts one
// CHAR16 and gives 6. For a path of four characters the length is 4 + (4 + 1) * 2 = 14.
#define SIZE_OF_FILEPATH_DEVICE_PATH offsetof(FILEPATH_DEVICE_PATH, PathName)

struct MEDIA_PROTOCOL_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  EFI_GUID Protocol;
};
static_assert(sizeof(MEDIA_PROTOCOL_DEVICE_PATH) == 20);

// PIWG firmware file (4/6): names a file inside the firmware volume that the
// preceding nodes identify.
struct MEDIA_FW_VOL_FILEPATH_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  EFI_GUID FvFileName;
};
static_assert(sizeof(MEDIA_FW_VOL_FILEPATH_DEVICE_PATH) == 20);
static_assert(offsetof(MEDIA_FW_VOL_FILEPATH_DEVICE_PATH, FvFileName) == 4);

// PIWG firmware volume (4/7).
struct MEDIA_FW_VOL_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  // Same layout as the firmware file node above; subtype 0x07 marks a volume name and 0x06 a file
  // name. In a path the volume comes first and the file after it.
  EFI_GUID FvName;
};
static_assert(sizeof(MEDIA_FW_VOL_DEVICE_PATH) == 20);

struct MEDIA_RELATIVE_OFFSET_RANGE_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  // Four filler bytes that put the two 64-bit offsets at 8 and 16.
  UINT32 Reserved;
  UINT64 StartingOffset;
  UINT64 EndingOffset;
};
static_assert(sizeof(MEDIA_RELATIVE_OFFSET_RANGE_DEVICE_PATH) == 24);
static_assert(offsetof(MEDIA_RELATIVE_OFFSET_RANGE_DEVICE_PATH, StartingOffset) == 8);

struct MEDIA_RAM_DISK_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  // A 64-bit address held as two 32-bit halves, low half first; the ending address is stored the
  // same way.
  UINT32 StartingAddr[2];
  UINT32 EndingAddr[2];
  EFI_GUID TypeGuid;
  UINT16 Instance;
};
// 4 + 8 + 8 + 16 + 2 = 38, which puts TypeGuid at 20 and Instance at 36.
static_assert(sizeof(MEDIA_RAM_DISK_DEVICE_PATH) == 38);

// BBS (type 5). String is the NUL-terminated ASCII description that fills
// the rest of the node, so the smallest node (empty string) is 9 bytes.
struct BBS_BBS_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  // One of the BBS_TYPE_ values. They fit in a byte, but the field is 16 bits wide.
  UINT16 DeviceType;
  UINT16 StatusFlag;
  CHAR8 String[1];
};
// The 9 bytes include one for the NUL of String. A description such as "USB" gives a length of 8 +
// 3 + 1 = 12.
static_assert(sizeof(BBS_BBS_DEVICE_PATH) == 9);
static_assert(offsetof(BBS_BBS_DEVICE_PATH, DeviceType) == 4);
static_assert(offsetof(BBS_BBS_DEVICE_PATH, StatusFlag) == 6);
static_assert(offsetof(BBS_BBS_DEVICE_PATH, String) == 8);

#pragma pack(pop)

// Any node of a path, viewed by kind.
union EFI_DEV_PATH {
  // Read this view first: the header is common to all members, and its type and subtype tell which
  // other member applies. The union is as large as its biggest member, the 60-byte IPv6 node, so
  // copying sizeof(EFI_DEV_PATH) from a shorter node at the end of a path would read past it. Copy
  // by the node's Length instead.
  EFI_DEVICE_PATH_PROTOCOL DevPath;
  PCI_DEVICE_PATH Pci;
  MEMMAP_DEVICE_PATH MemMap;
  VENDOR_DEVICE_PATH Vendor;
  CONTROLLER_DEVICE_PATH Controller;
  ACPI_HID_DEVICE_PATH Acpi;
  ACPI_EXTENDED_HID_DEVICE_PATH ExtendedAcpi;
  ACPI_ADR_DEVICE_PATH AcpiAdr;
  ATAPI_DEVICE_PATH Atapi;
  SCSI_DEVICE_PATH Scsi;
  USB_DEVICE_PATH Usb;
  USB_CLASS_DEVICE_PATH UsbClass;
  USB_WWID_DEVICE_PATH UsbWwid;
  DEVICE_LOGICAL_UNIT_DEVICE_PATH LogicUnit;
  MAC_ADDR_DEVICE_PATH MacAddr;
  IPv4_DEVICE_PATH Ipv4;
  IPv6_DEVICE_PATH Ipv6;
  VLAN_DEVICE_PATH Vlan;
  UART_DEVICE_PATH Uart;
  SATA_DEVICE_PATH Sata;
  NVME_NAMESPACE_DEVICE_PATH NvmeNamespace;
  URI_DEVICE_PATH Uri;
  HARDDRIVE_DEVICE_PATH HardDrive;
  CDROM_DEVICE_PATH CD;
  FILEPATH_DEVICE_PATH FilePath;
  MEDIA_PROTOCOL_DEVICE_PATH MediaProtocol;
  MEDIA_FW_VOL_FILEPATH_DEVICE_PATH FirmwareFile;
  MEDIA_FW_VOL_DEVICE_PATH FirmwareVolume;
  MEDIA_RELATIVE_OFFSET_RANGE_DEVICE_PATH Offset;
  BBS_BBS_DEVICE_PATH Bbs;
};
// An alignment of 1 lets a pointer to any byte offset in a path be viewed as this union. The check
// fails as soon as a member with stricter alignment is added, for instance a structure declared
// outside the packed region.
static_assert(alignof(EFI_DEV_PATH) == 1);
