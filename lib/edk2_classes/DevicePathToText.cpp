// Text of device paths (UEFI 2.10, section 10.6): the walk over nodes, the
// generic form, and the hardware, ACPI, media and BBS nodes. Messaging nodes
// are in DevicePathMessagingText.cpp.
#include "DevicePathText.h"

#include "MemoryAllocationLib.h"

using namespace oq::dptext;

namespace oq::dptext {

// The digits have no separator; the padding to two keeps byte borders readable, so 01 and 20 print
// as 0120.
VOID AppendHexBytes(PoolStringBuilder &Str, const ByteReader &Bytes) {
  for (UINTN I = 0; I < Bytes.Size(); I++) {
    Str.Print(u"%02x", Bytes.Data()[I]);
  }
}

VOID AppendAscii(PoolStringBuilder &Str, const ByteReader &Bytes) {
  // The size is tested before the byte is read, so text without a NUL ends at the last byte of the
  // reader.
  for (UINTN I = 0; I < Bytes.Size() && Bytes.Data()[I] != 0; I++) {
    Str.AppendChar((CHAR16)Bytes.Data()[I]);
  }
}

VOID AppendUcs2(PoolStringBuilder &Str, const ByteReader &Bytes) {
  // Fits asks for two whole bytes, so an odd byte at the end is left out.
  for (UINTN Offset = 0; Bytes.Fits(Offset, sizeof(CHAR16)); Offset += sizeof(CHAR16)) {
    CHAR16 C;
    Bytes.Read(Offset, &C);
    if (C == 0) {
      break;
    }
    Str.AppendChar(C);
  }
}

// Shared by the hardware, messaging and media vendor nodes, which differ only in Kind. Bytes after
// the GUID are vendor data: 01 02 gives VenHw(GUID,0102), and with no data the comma is dropped as
// well.
BOOLEAN VendorToText(const NodeText &N, const CHAR16 *Kind) {
  VENDOR_DEVICE_PATH V;
  if (!N.Load(&V)) {
    return FALSE;
  }
  // The GUID is passed by address, which V, a local copy, provides.
  N.Str.Print(u"Ven%s(%g", Kind, &V.Guid);
  ByteReader Data = N.Tail(sizeof(V));
  if (Data.Size() > 0) {
    N.Str.AppendChar(u',');
    AppendHexBytes(N.Str, Data);
  }
  N.Str.AppendChar(u')');
  return TRUE;
}

}  // namespace oq::dptext

namespace {

// ---- Hardware (type 1) ----------------------------------------------------------

BOOLEAN PciToText(const NodeText &N) {
  // Device prints first although the node stores Function first: device 2, function 0 gives
  // Pci(0x2,0x0).
  return PrintAs<PCI_DEVICE_PATH>(N, [&](const auto &P) { N.Str.Print(u"Pci(0x%x,0x%x)", P.Device, P.Function); });
}

BOOLEAN PcCardToText(const NodeText &N) {
  return PrintAs<PCCARD_DEVICE_PATH>(N, [&](const auto &P) { N.Str.Print(u"PcCard(0x%x)", P.FunctionNumber); });
}

BOOLEAN MemMapToText(const NodeText &N) {
  return PrintAs<MEMMAP_DEVICE_PATH>(N, [&](const auto &M) {
    N.Str.Print(u"MemoryMapped(0x%x,0x%lx,0x%lx)", M.MemoryType, M.StartingAddress, M.EndingAddress);
  });
}

BOOLEAN VenHwToText(const NodeText &N) { return VendorToText(N, u"Hw"); }

BOOLEAN ControllerToText(const NodeText &N) {
  return PrintAs<CONTROLLER_DEVICE_PATH>(N, [&](const auto &C) { N.Str.Print(u"Ctrl(0x%x)", C.ControllerNumber); });
}

BOOLEAN BmcToText(const NodeText &N) {
  BMC_DEVICE_PATH B;
  if (!N.Load(&B)) {
    return FALSE;
  }
  UINT64 Address;
  // BaseAddress is a byte array in the node structure, so it is copied into an aligned integer
  // before printing.
  CopyMem(&Address, B.BaseAddress, sizeof(Address));
  N.Str.Print(u"BMC(0x%x,0x%lx)", B.InterfaceType, Address);
  return TRUE;
}

// ---- ACPI (type 2) ----------------------------------------------------------------

BOOLEAN AcpiToText(const NodeText &N) {
  ACPI_HID_DEVICE_PATH A;
  if (!N.Load(&A)) {
    return FALSE;
  }
  // The low 16 bits of an EISA ID hold the packed vendor code. Only the PNP vendor has the names
  // below; an ID of another vendor prints as a raw 32-bit number.
  if ((A.HID & PNP_EISA_ID_MASK) != PNP_EISA_ID_CONST) {
    N.Str.Print(u"Acpi(0x%08x,0x%x)", A.HID, A.UID);
    return TRUE;
  }
  const CHAR16 *Name = NULL;
  // The high 16 bits are the product number: HID 0x0A0341D0 gives 0x0A03, so UID 0 prints as
  // PciRoot(0x0).
  switch (EISA_ID_TO_NUM(A.HID)) {
  case 0x0A03:
    Name = u"PciRoot";
    break;
  case 0x0A08:
    Name = u"PcieRoot";
    break;
  case 0x0604:
    Name = u"Floppy";
    break;
  case 0x0301:
    Name = u"Keyboard";
    break;
  case 0x0501:
    Name = u"Serial";
    break;
  case 0x0401:
    Name = u"ParallelPort";
    break;
  }
  if (Name != NULL) {
    N.Str.Print(u"%s(0x%x)", Name, A.UID);
  } else {
    // A PNP number without a name keeps its four digits, as in Acpi(PNP0103,0x0).
    N.Str.Print(u"Acpi(PNP%04x,0x%x)", EISA_ID_TO_NUM(A.HID), A.UID);
  }
  return TRUE;
}

BOOLEAN AcpiAdrToText(const NodeText &N) {
  ACPI_ADR_DEVICE_PATH A;
  if (!N.Load(&A)) {
    return FALSE;
  }
  // The bracket stays open for the values that follow. A 16-byte node holds three: one in A, and
  // two read from the raw node at offsets 8 and 12. Fewer than four bytes left over are ignored.
  N.Str.Print(u"AcpiAdr(0x%x", A.ADR);
  // Further _ADR values follow the first, four bytes each.
  for (UINTN Offset = sizeof(A); N.Node.Fits(Offset, sizeof(UINT32)); Offset += sizeof(UINT32)) {
    UINT32 Adr;
    N.Node.Read(Offset, &Adr);
    N.Str.Print(u",0x%x", Adr);
  }
  N.Str.AppendChar(u')');
  return TRUE;
}

// ---- Media (type 4) ------------------------------------------------------------------

BOOLEAN HardDriveToText(const NodeText &N) {
  HARDDRIVE_DEVICE_PATH H;
  if (!N.Load(&H)) {
    return FALSE;
  }
  N.Str.Print(u"HD(%d,", H.PartitionNumber);
  // SignatureType tells how to read the signature field: an MBR signature is its first four bytes
  // as one number, a GPT signature is a whole GUID. Both are copied to locals, which gives them
  // the alignment their type needs.
  switch (H.SignatureType) {
  case SIGNATURE_TYPE_MBR: {
    UINT32 Signature;
    CopyMem(&Signature, H.Signature, sizeof(Signature));
    N.Str.Print(u"MBR,0x%08x,", Signature);
    break;
  }
  case SIGNATURE_TYPE_GUID: {
    EFI_GUID Signature;
    CopyMem(&Signature, H.Signature, sizeof(Signature));
    N.Str.Print(u"GPT,%g,", &Signature);
    break;
  }
  default:
    // An unknown type prints its number and a 0 in place of the signature, so start and size keep
    // their position in the argument list.
    N.Str.Print(u"%d,0,", H.SignatureType);
    break;
  }
  N.Str.Print(u"0x%lx,0x%lx)", H.PartitionStart, H.PartitionSize);
  return TRUE;
}

BOOLEAN CdromToText(const NodeText &N) {
  CDROM_DEVICE_PATH C;
  if (!N.Load(&C)) {
    return FALSE;
  }
  // The short form keeps the boot entry and drops the start and size of the partition.
  if (N.DisplayOnly) {
    N.Str.Print(u"CDROM(0x%x)", C.BootEntry);
  } else {
    N.Str.Print(u"CDROM(0x%x,0x%lx,0x%lx)", C.BootEntry, C.PartitionStart, C.PartitionSize);
  }
  return TRUE;
}

BOOLEAN VenMediaToText(const NodeText &N) { return VendorToText(N, u"Media"); }

// Prints the bare name with no wrapper around it, so a file appears as \EFI\a.efi between the
// slashes of the path. An empty name adds nothing and still counts as printed.
BOOLEAN FilePathToText(const NodeText &N) {
  // The name fills the node; it is normally NUL-terminated, but only the
  // node's own bytes are read either way.
  AppendUcs2(N.Str, N.Tail(SIZE_OF_FILEPATH_DEVICE_PATH));
  return TRUE;
}

BOOLEAN MediaProtocolToText(const NodeText &N) {
  return PrintAs<MEDIA_PROTOCOL_DEVICE_PATH>(N, [&](const auto &M) { N.Str.Print(u"Media(%g)", &M.Protocol); });
}

BOOLEAN FvFileToText(const NodeText &N) {
  return PrintAs<MEDIA_FW_VOL_FILEPATH_DEVICE_PATH>(N, [&](const auto &F) {
    N.Str.Print(u"FvFile(%g)", &F.FvFileName);
  });
}

BOOLEAN FvToText(const NodeText &N) {
  return PrintAs<MEDIA_FW_VOL_DEVICE_PATH>(N, [&](const auto &F) { N.Str.Print(u"Fv(%g)", &F.FvName); });
}

BOOLEAN RelativeOffsetToText(const NodeText &N) {
  return PrintAs<MEDIA_RELATIVE_OFFSET_RANGE_DEVICE_PATH>(N, [&](const auto &R) {
    N.Str.Print(u"Offset(0x%lx,0x%lx)", R.StartingOffset, R.EndingOffset);
  });
}

// ---- BBS (type 5) ------------------------------------------------------------------------

BOOLEAN BbsToText(const NodeText &N) {
  BBS_BBS_DEVICE_PATH B;
  // The description string varies in length, so only the fixed fields before it are required.
  if (!N.Load(&B, offsetof(BBS_BBS_DEVICE_PATH, String))) {
    return FALSE;
  }
  const CHAR16 *Type = NULL;
  switch (B.DeviceType) {
  case BBS_TYPE_FLOPPY:
    Type = u"Floppy";
    break;
  case BBS_TYPE_HARDDRIVE:
    Type = u"HD";
    break;
  case BBS_TYPE_CDROM:
    Type = u"CDROM";
    break;
  case BBS_TYPE_PCMCIA:
    Type = u"PCMCIA";
    break;
  case BBS_TYPE_USB:
    Type = u"USB";
    break;
  case BBS_TYPE_EMBEDDED_NETWORK:
    Type = u"Network";
    break;
  }
  if (Type != NULL) {
    N.Str.Print(u"BBS(%s,", Type);
  } else {
    // A device type without a name prints as a number, and the description follows in either case.
    N.Str.Print(u"BBS(0x%x,", B.DeviceType);
  }
  // Reads the string from the node and not from B, which has room only for the declared part of
  // it.
  AppendAscii(N.Str, N.Tail(offsetof(BBS_BBS_DEVICE_PATH, String)));
  if (N.DisplayOnly) {
    N.Str.AppendChar(u')');
  } else {
    N.Str.Print(u",0x%x)", B.StatusFlag);
  }
  return TRUE;
}

// The comma both separates two instances and tells the walk in ConvertDevicePathToText not to put
// a slash before the next node.
BOOLEAN EndInstanceToText(const NodeText &N) {
  N.Str.AppendChar(u',');
  return TRUE;
}

// Type and subtype pairs mapped to their formatters; pairs are unique, so the order of rows does
// not matter. The end-entire node has no row because the path walk stops before it.
constexpr NodeFormatter kFormatters[] = {
    {HARDWARE_DEVICE_PATH, HW_PCI_DP, PciToText},
    {HARDWARE_DEVICE_PATH, HW_PCCARD_DP, PcCardToText},
    {HARDWARE_DEVICE_PATH, HW_MEMMAP_DP, MemMapToText},
    {HARDWARE_DEVICE_PATH, HW_VENDOR_DP, VenHwToText},
    {HARDWARE_DEVICE_PATH, HW_CONTROLLER_DP, ControllerToText},
    {HARDWARE_DEVICE_PATH, HW_BMC_DP, BmcToText},
    {ACPI_DEVICE_PATH, ACPI_DP, AcpiToText},
    {ACPI_DEVICE_PATH, ACPI_ADR_DP, AcpiAdrToText},
    {MEDIA_DEVICE_PATH, MEDIA_HARDDRIVE_DP, HardDriveToText},
    {MEDIA_DEVICE_PATH, MEDIA_CDROM_DP, CdromToText},
    {MEDIA_DEVICE_PATH, MEDIA_VENDOR_DP, VenMediaToText},
    {MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP, FilePathToText},
    {MEDIA_DEVICE_PATH, MEDIA_PROTOCOL_DP, MediaProtocolToText},
    {MEDIA_DEVICE_PATH, MEDIA_PIWG_FW_FILE_DP, FvFileToText},
    {MEDIA_DEVICE_PATH, MEDIA_PIWG_FW_VOL_DP, FvToText},
    {MEDIA_DEVICE_PATH, MEDIA_RELATIVE_OFFSET_RANGE_DP, RelativeOffsetToText},
    {BBS_DEVICE_PATH, BBS_BBS_DP, BbsToText},
    {END_DEVICE_PATH_TYPE, END_INSTANCE_DEVICE_PATH_SUBTYPE, EndInstanceToText},
};

// Searches the table above, then the messaging table. NULL means there is no named form, and
// NodeToText then uses the generic one.
NODE_TO_TEXT FindFormatter(UINT8 Type, UINT8 SubType) {
  for (const NodeFormatter &F : kFormatters) {
    if (F.Type == Type && F.SubType == SubType) {
      return F.ToText;
    }
  }
  UINTN Count;
  const NodeFormatter *Messaging = MessagingFormatters(&Count);
  for (UINTN I = 0; I < Count; I++) {
    if (Messaging[I].Type == Type && Messaging[I].SubType == SubType) {
      return Messaging[I].ToText;
    }
  }
  return NULL;
}

// Path(type,subtype[,data]): the form of UEFI 2.10, section 10.6.1.1, for
// nodes without a named form and for nodes too short for theirs.
VOID GenericToText(const NodeText &N) {
  // Type and subtype are the first two bytes of the node and print in decimal. A node of type 3,
  // subtype 99 with data 01 02 gives Path(3,99,0102).
  N.Str.Print(u"Path(%d,%d", N.Node.Data()[0], N.Node.Data()[1]);
  ByteReader Data = N.Tail(sizeof(EFI_DEVICE_PATH_PROTOCOL));
  if (Data.Size() > 0) {
    N.Str.AppendChar(u',');
    AppendHexBytes(N.Str, Data);
  }
  N.Str.AppendChar(u')');
}

// Appends the text of one node; the node is NodeLength bytes long.
VOID NodeToText(PoolStringBuilder &Str, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN DisplayOnly,
                BOOLEAN AllowShortcuts) {
  // The reader ends where the node's own length field says. That length must cover at least the
  // header, since GenericToText reads the first two bytes unchecked; both public functions test
  // this before they get here.
  NodeText N{Str, ByteReader(Node, DevicePathNodeLength(Node)), DisplayOnly, AllowShortcuts};
  NODE_TO_TEXT ToText = FindFormatter(DevicePathType(Node), DevicePathSubType(Node));
  // A formatter gives up before printing anything.
  if (ToText == NULL || !ToText(N)) {
    GenericToText(N);
  }
}

}  // namespace

CHAR16 *ConvertDeviceNodeToText(const EFI_DEVICE_PATH_PROTOCOL *DeviceNode, BOOLEAN DisplayOnly,
                                BOOLEAN AllowShortcuts) {
  // A single node has no end node to check, so only its length field is tested. The caller must
  // supply as many bytes as that field states.
  if (DeviceNode == NULL || DevicePathNodeLength(DeviceNode) < sizeof(EFI_DEVICE_PATH_PROTOCOL)) {
    return NULL;
  }
  PoolStringBuilder Str;
  NodeToText(Str, DeviceNode, DisplayOnly, AllowShortcuts);
  return Str.Finish();
}

CHAR16 *ConvertDevicePathToText(const EFI_DEVICE_PATH_PROTOCOL *DevicePath, BOOLEAN DisplayOnly,
                                BOOLEAN AllowShortcuts) {
  // The walk below relies on this check: nodes at least a header long make it advance at every
  // step, and the closing end node stops it. MaxSize 0 sets no bound, so data from outside must be
  // validated with its real size beforehand.
  if (!IsDevicePathValid(DevicePath, 0)) {
    return NULL;
  }
  PoolStringBuilder Str;
  // A PCI root, a PCI device and a file give PciRoot(0x0)/Pci(0x2,0x0)/\a.efi. An end-instance
  // node in the middle is visited like any other node and adds the comma.
  for (const EFI_DEVICE_PATH_PROTOCOL *Node = DevicePath; !IsDevicePathEnd(Node); Node = NextDevicePathNode(Node)) {
    // Nodes are joined by '/', except right after an instance's ','.
    if (Str.Length() != 0 && !IsDevicePathEndInstance(Node) && Str.Last() != u',') {
      Str.AppendChar(u'/');
    }
    NodeToText(Str, Node, DisplayOnly, AllowShortcuts);
  }
  return Str.Finish();
}
