// Text of messaging device-path nodes (type 3; UEFI 2.10, section 10.6.1.6).
#include "DevicePathText.h"

using namespace oq::dptext;

namespace {

// Loads the node before printing anything, because text already appended would stay in front of
// the generic form if the formatter then returned FALSE. A secondary master with LUN 0 prints
// Ata(Secondary,Master,0x0), or Ata(0x0) with DisplayOnly.
BOOLEAN AtaToText(const NodeText &N) {
  ATAPI_DEVICE_PATH A;
  if (!N.Load(&A)) {
    return FALSE;
  }
  if (N.DisplayOnly) {
    N.Str.Print(u"Ata(0x%x)", A.Lun);
  } else {
    N.Str.Print(u"Ata(%s,%s,0x%x)", A.PrimarySecondary ? u"Secondary" : u"Primary",
                A.SlaveMaster ? u"Slave" : u"Master", A.Lun);
  }
  return TRUE;
}

BOOLEAN ScsiToText(const NodeText &N) {
  // PrintAs runs the lambda only after the whole structure has been loaded, so the fields it
  // prints all come from the node.
  return PrintAs<SCSI_DEVICE_PATH>(N, [&](const auto &S) { N.Str.Print(u"Scsi(0x%x,0x%x)", S.Pun, S.Lun); });
}

BOOLEAN FibreToText(const NodeText &N) {
  // Both values are 64 bits wide and need the l modifier; a plain %x would take a 32-bit argument.
  return PrintAs<FIBRECHANNEL_DEVICE_PATH>(N, [&](const auto &F) { N.Str.Print(u"Fibre(0x%lx,0x%lx)", F.WWN, F.Lun); });
}

BOOLEAN I1394ToText(const NodeText &N) {
  // The GUID here is a 64-bit number, printed as 16 digits with leading zeros and no 0x.
  return PrintAs<F1394_DEVICE_PATH>(N, [&](const auto &F) { N.Str.Print(u"I1394(%016lx)", F.Guid); });
}

BOOLEAN UsbToText(const NodeText &N) {
  return PrintAs<USB_DEVICE_PATH>(N, [&](const auto &U) {
    N.Str.Print(u"USB(0x%x,0x%x)", U.ParentPortNumber, U.InterfaceNumber);
  });
}

BOOLEAN I2oToText(const NodeText &N) {
  return PrintAs<I2O_DEVICE_PATH>(N, [&](const auto &I) { N.Str.Print(u"I2O(0x%x)", I.Tid); });
}

// Compares the vendor GUID with the four terminal types first. A match prints its fixed name and
// ends there; other GUIDs go to VendorToText, which loads the node again and prints VenMsg(GUID)
// with any data that follows.
BOOLEAN VenMsgToText(const NodeText &N) {
  VENDOR_DEVICE_PATH V;
  if (!N.Load(&V)) {
    return FALSE;
  }
  // The terminal types of a serial console have names of their own.
  const CHAR16 *Terminal = NULL;
  if (CompareGuid(&V.Guid, &gEfiPcAnsiGuid)) {
    Terminal = u"VenPcAnsi()";
  } else if (CompareGuid(&V.Guid, &gEfiVT100Guid)) {
    Terminal = u"VenVt100()";
  } else if (CompareGuid(&V.Guid, &gEfiVT100PlusGuid)) {
    Terminal = u"VenVt100Plus()";
  } else if (CompareGuid(&V.Guid, &gEfiVTUTF8Guid)) {
    Terminal = u"VenUtf8()";
  }
  if (Terminal != NULL) {
    N.Str.Append(Terminal);
    return TRUE;
  }
  return VendorToText(N, u"Msg");
}

BOOLEAN MacToText(const NodeText &N) {
  MAC_ADDR_DEVICE_PATH M;
  if (!N.Load(&M)) {
    return FALSE;
  }
  // Ethernet (IfType 0 or 1) uses six of the 32 address bytes.
  UINTN AddressSize = (M.IfType == 0x00 || M.IfType == 0x01) ? 6 : sizeof(M.MacAddress);
  N.Str.Append(u"MAC(");
  // The reader covers the local copy M, cut to AddressSize. With IfType 1 and address bytes 00 11
  // 22 33 44 55 the node prints as MAC(001122334455,0x1).
  AppendHexBytes(N.Str, ByteReader(M.MacAddress.Addr, AddressSize));
  N.Str.Print(u",0x%x)", M.IfType);
  return TRUE;
}

// Prints the bytes in stored order, so C0 A8 01 0A gives 192.168.1.10.
VOID AppendIPv4(PoolStringBuilder &Str, const EFI_IPv4_ADDRESS &A) {
  Str.Print(u"%d.%d.%d.%d", A.Addr[0], A.Addr[1], A.Addr[2], A.Addr[3]);
}

// Prints eight groups of four digits, with a colon before each group but the first. Runs of zeros
// are not shortened: the loopback address ends in :0000:0001 and keeps its six leading zero
// groups.
VOID AppendIPv6(PoolStringBuilder &Str, const EFI_IPv6_ADDRESS &A) {
  for (UINTN I = 0; I < 16; I += 2) {
    Str.Print(I == 0 ? u"%02x%02x" : u":%02x%02x", A.Addr[I], A.Addr[I + 1]);
  }
}

// 6 and 17 are the IP protocol numbers of TCP and UDP; another number, such as 1, prints as 0x1.
VOID AppendProtocol(PoolStringBuilder &Str, UINT16 Protocol) {
  if (Protocol == 6) {
    Str.Append(u"TCP");
  } else if (Protocol == 17) {
    Str.Append(u"UDP");
  } else {
    Str.Print(u"0x%x", Protocol);
  }
}

BOOLEAN IPv4ToText(const NodeText &N) {
  IPv4_DEVICE_PATH P;
  // Nodes written before UEFI 2.3 end before the gateway and subnet mask.
  constexpr UINTN kShortNode = offsetof(IPv4_DEVICE_PATH, GatewayIpAddress);
  // The lower minimum lets a short node load; the fields it lacks stay zero in P.
  if (!N.Load(&P, kShortNode)) {
    return FALSE;
  }
  N.Str.Append(u"IPv4(");
  AppendIPv4(N.Str, P.RemoteIpAddress);
  if (N.DisplayOnly) {
    N.Str.AppendChar(u')');
    return TRUE;
  }
  N.Str.AppendChar(u',');
  AppendProtocol(N.Str, P.Protocol);
  N.Str.Append(P.StaticIpAddress ? u",Static," : u",DHCP,");
  AppendIPv4(N.Str, P.LocalIpAddress);
  if (N.Node.Size() >= sizeof(IPv4_DEVICE_PATH)) {
    N.Str.AppendChar(u',');
    AppendIPv4(N.Str, P.GatewayIpAddress);
    N.Str.AppendChar(u',');
    AppendIPv4(N.Str, P.SubnetMask);
  }
  N.Str.AppendChar(u')');
  return TRUE;
}

BOOLEAN IPv6ToText(const NodeText &N) {
  IPv6_DEVICE_PATH P;
  constexpr UINTN kShortNode = offsetof(IPv6_DEVICE_PATH, IpAddressOrigin);
  if (!N.Load(&P, kShortNode)) {
    return FALSE;
  }
  N.Str.Append(u"IPv6(");
  AppendIPv6(N.Str, P.RemoteIpAddress);
  if (N.DisplayOnly) {
    N.Str.AppendChar(u')');
    return TRUE;
  }
  N.Str.AppendChar(u',');
  AppendProtocol(N.Str, P.Protocol);
  static constexpr const CHAR16 *kOrigins[] = {u"Static", u"StatelessAutoConfigure", u"StatefulAutoConfigure"};
  // Origins 0 to 2 index the name table; the range check keeps a larger value from reading past
  // it, and 3 prints as 0x3.
  if (P.IpAddressOrigin < ARRAY_SIZE(kOrigins)) {
    N.Str.Print(u",%s,", kOrigins[P.IpAddressOrigin]);
  } else {
    N.Str.Print(u",0x%x,", P.IpAddressOrigin);
  }
  AppendIPv6(N.Str, P.LocalIpAddress);
  // As with IPv4, the size decides, since a zero prefix length in P may be either stored or
  // missing.
  if (N.Node.Size() >= sizeof(IPv6_DEVICE_PATH)) {
    N.Str.Print(u",0x%x,", P.PrefixLength);
    AppendIPv6(N.Str, P.GatewayIpAddress);
  }
  N.Str.AppendChar(u')');
  return TRUE;
}

// Builds the text piece by piece, with 0 standing for the default in each field. Baud rate 115200,
// 8 data bits, parity 1 and stop bits 1 give Uart(115200,8,N,1); four zeros give
// Uart(DEFAULT,DEFAULT,D,D).
BOOLEAN UartToText(const NodeText &N) {
  UART_DEVICE_PATH U;
  if (!N.Load(&U)) {
    return FALSE;
  }
  if (U.BaudRate == 0) {
    N.Str.Append(u"Uart(DEFAULT,");
  } else {
    N.Str.Print(u"Uart(%ld,", U.BaudRate);
  }
  if (U.DataBits == 0) {
    N.Str.Append(u"DEFAULT,");
  } else {
    N.Str.Print(u"%d,", U.DataBits);
  }
  static constexpr CHAR16 kParity[] = u"DNEOMS";
  // kParity has seven elements with its terminator, so the limit is 6; ARRAY_SIZE would let parity
  // 6 append a NUL.
  N.Str.AppendChar(U.Parity < 6 ? kParity[U.Parity] : u'x');
  static constexpr const CHAR16 *kStopBits[] = {u",D)", u",1)", u",1.5)", u",2)"};
  // The entries bring their own comma and closing bracket, so this append ends the text. The index
  // is a code and not a count: 2 selects 1.5 and 3 selects 2.
  N.Str.Append(U.StopBits < ARRAY_SIZE(kStopBits) ? kStopBits[U.StopBits] : u",x)");
  return TRUE;
}

// One shortcut name and the class codes it stands for. SubClass also decides the printed form:
// when it is non-zero the name implies it, and the argument is left out.
struct UsbClassName {
  UINT8 Class;
  UINT8 SubClass;  // 0 when the name covers the whole class
  const CHAR16 *Name;
};

// Shortcut names of UEFI 2.10, section 10.6.1.6 (USB class nodes).
constexpr UsbClassName kUsbClassNames[] = {
    {0x01, 0, u"UsbAudio"},        {0x02, 0, u"UsbCDCControl"},     {0x03, 0, u"UsbHID"},
    {0x06, 0, u"UsbImage"},        {0x07, 0, u"UsbPrinter"},        {0x08, 0, u"UsbMassStorage"},
    {0x09, 0, u"UsbHub"},          {0x0A, 0, u"UsbCDCData"},        {0x0B, 0, u"UsbSmartCard"},
    {0x0E, 0, u"UsbVideo"},        {0xDC, 0, u"UsbDiagnostic"},     {0xE0, 0, u"UsbWireless"},
    {0xFE, 1, u"UsbDeviceFirmwareUpdate"}, {0xFE, 2, u"UsbIrdaBridge"}, {0xFE, 3, u"UsbTestAndMeasurement"},
};

BOOLEAN UsbClassToText(const NodeText &N) {
  USB_CLASS_DEVICE_PATH U;
  if (!N.Load(&U)) {
    return FALSE;
  }
  if (N.AllowShortcuts) {
    for (const UsbClassName &C : kUsbClassNames) {
      // A row with SubClass 0 accepts any subclass, while the 0xFE rows need an exact match. Class
      // 0xFE with subclass 4 therefore finds no row and prints in the UsbClass form below.
      if (C.Class != U.DeviceClass || (C.SubClass != 0 && C.SubClass != U.DeviceSubClass)) {
        continue;
      }
      if (C.SubClass != 0) {
        // The subclass is part of the name.
        N.Str.Print(u"%s(0x%x,0x%x,0x%x)", C.Name, U.VendorId, U.ProductId, U.DeviceProtocol);
      } else {
        // Vendor 0x1234, product 0x5678, class 3, subclass 1 and protocol 2 print as
        // UsbHID(0x1234,0x5678,0x1,0x2).
        N.Str.Print(u"%s(0x%x,0x%x,0x%x,0x%x)", C.Name, U.VendorId, U.ProductId, U.DeviceSubClass,
                    U.DeviceProtocol);
      }
      return TRUE;
    }
  }
  N.Str.Print(u"UsbClass(0x%x,0x%x,0x%x,0x%x,0x%x)", U.VendorId, U.ProductId, U.DeviceClass, U.DeviceSubClass,
              U.DeviceProtocol);
  return TRUE;
}

BOOLEAN UsbWwidToText(const NodeText &N) {
  USB_WWID_DEVICE_PATH U;
  if (!N.Load(&U)) {
    return FALSE;
  }
  // Opens the quotation mark that the last append closes; the serial number goes between them as
  // it is, without escaping.
  N.Str.Print(u"UsbWwid(0x%x,0x%x,0x%x,\"", U.VendorId, U.ProductId, U.InterfaceNumber);
  // The serial number fills the rest of the node and need not end in a NUL.
  AppendUcs2(N.Str, N.Tail(sizeof(U)));
  N.Str.Append(u"\")");
  return TRUE;
}

BOOLEAN UnitToText(const NodeText &N) {
  return PrintAs<DEVICE_LOGICAL_UNIT_DEVICE_PATH>(N, [&](const auto &U) { N.Str.Print(u"Unit(0x%x)", U.Lun); });
}

BOOLEAN SataToText(const NodeText &N) {
  return PrintAs<SATA_DEVICE_PATH>(N, [&](const auto &S) {
    N.Str.Print(u"Sata(0x%x,0x%x,0x%x)", S.HBAPortNumber, S.PortMultiplierPortNumber, S.Lun);
  });
}

BOOLEAN VlanToText(const NodeText &N) {
  // The VLAN number prints in decimal, unlike the hexadecimal arguments of most nodes here.
  return PrintAs<VLAN_DEVICE_PATH>(N, [&](const auto &V) { N.Str.Print(u"Vlan(%d)", V.VlanId); });
}

BOOLEAN NvmeToText(const NodeText &N) {
  NVME_NAMESPACE_DEVICE_PATH V;
  if (!N.Load(&V)) {
    return FALSE;
  }
  // The EUI-64 prints most significant byte first.
  UINT8 Eui[8];
  // The copy takes the bytes in memory order, lowest first on a little-endian machine, so the
  // print runs from index 7 down. The value 0x0011223344556677 prints as 00-11-22-33-44-55-66-77.
  CopyMem(Eui, &V.NamespaceUuid, sizeof(Eui));
  N.Str.Print(u"NVMe(0x%x,%02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x)", V.NamespaceId, Eui[7], Eui[6], Eui[5], Eui[4],
              Eui[3], Eui[2], Eui[1], Eui[0]);
  return TRUE;
}

// Needs no Load, because the URI begins right after the node header and may have any length. A
// node without URI bytes prints as Uri(), so this formatter does not fall back to the generic
// form.
BOOLEAN UriToText(const NodeText &N) {
  N.Str.Append(u"Uri(");
  AppendAscii(N.Str, N.Tail(sizeof(URI_DEVICE_PATH)));
  N.Str.AppendChar(u')');
  return TRUE;
}

BOOLEAN UfsToText(const NodeText &N) {
  return PrintAs<UFS_DEVICE_PATH>(N, [&](const auto &U) { N.Str.Print(u"UFS(0x%x,0x%x)", U.Pun, U.Lun); });
}

BOOLEAN SdToText(const NodeText &N) {
  return PrintAs<SD_DEVICE_PATH>(N, [&](const auto &S) { N.Str.Print(u"SD(0x%x)", S.SlotNumber); });
}

BOOLEAN EmmcToText(const NodeText &N) {
  return PrintAs<EMMC_DEVICE_PATH>(N, [&](const auto &E) { N.Str.Print(u"eMMC(0x%x)", E.SlotNumber); });
}

// FindFormatter searches these rows by type and subtype. A new formatter takes effect only once it
// has a row here; a subtype without one prints as Path(3,...).
constexpr NodeFormatter kMessagingFormatters[] = {
    {MESSAGING_DEVICE_PATH, MSG_ATAPI_DP, AtaToText},
    {MESSAGING_DEVICE_PATH, MSG_SCSI_DP, ScsiToText},
    {MESSAGING_DEVICE_PATH, MSG_FIBRECHANNEL_DP, FibreToText},
    {MESSAGING_DEVICE_PATH, MSG_1394_DP, I1394ToText},
    {MESSAGING_DEVICE_PATH, MSG_USB_DP, UsbToText},
    {MESSAGING_DEVICE_PATH, MSG_I2O_DP, I2oToText},
    {MESSAGING_DEVICE_PATH, MSG_VENDOR_DP, VenMsgToText},
    {MESSAGING_DEVICE_PATH, MSG_MAC_ADDR_DP, MacToText},
    {MESSAGING_DEVICE_PATH, MSG_IPv4_DP, IPv4ToText},
    {MESSAGING_DEVICE_PATH, MSG_IPv6_DP, IPv6ToText},
    {MESSAGING_DEVICE_PATH, MSG_UART_DP, UartToText},
    {MESSAGING_DEVICE_PATH, MSG_USB_CLASS_DP, UsbClassToText},
    {MESSAGING_DEVICE_PATH, MSG_USB_WWID_DP, UsbWwidToText},
    {MESSAGING_DEVICE_PATH, MSG_DEVICE_LOGICAL_UNIT_DP, UnitToText},
    {MESSAGING_DEVICE_PATH, MSG_SATA_DP, SataToText},
    {MESSAGING_DEVICE_PATH, MSG_VLAN_DP, VlanToText},
    {MESSAGING_DEVICE_PATH, MSG_NVME_NAMESPACE_DP, NvmeToText},
    {MESSAGING_DEVICE_PATH, MSG_URI_DP, UriToText},
    {MESSAGING_DEVICE_PATH, MSG_UFS_DP, UfsToText},
    {MESSAGING_DEVICE_PATH, MSG_SD_DP, SdToText},
    {MESSAGING_DEVICE_PATH, MSG_EMMC_DP, EmmcToText},
};

}  // namespace

// Hands the table to FindFormatter, which cannot name it because it sits in an unnamed namespace.
// The table has static storage, so the pointer stays valid and must not be freed.
const NodeFormatter *oq::dptext::MessagingFormatters(UINTN *Count) {
  *Count = ARRAY_SIZE(kMessagingFormatters);
  return kMessagingFormatters;
}
