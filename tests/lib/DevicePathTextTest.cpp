/*
 * Checks the printing of binary device paths as text by comparing whole strings. PathBuilder lays
 * out the node bytes, AsPath views them as a path, and the fixture's Text helper converts them and
 * releases the pool string. The tables cover full forms, the two option flags and nodes with too
 * little data. The remaining tests call the converters directly, because they look at a null
 * result or at a node with no end node behind it.
 */
#include <gtest/gtest.h>

#include "DevicePathLib.h"
#include "MemoryAllocationLib.h"
#include "PathBuilder.h"
#include "TestPool.h"

namespace {

using Bytes = std::vector<UINT8>;

class DevicePathText : public PoolTest {
protected:
  // Copies the converted text into a std::string and frees the pool block, so a table row can
  // compare values without owning memory.
  std::string Text(const Bytes &Path, BOOLEAN DisplayOnly = FALSE, BOOLEAN AllowShortcuts = FALSE) {
    CHAR16 *T = ConvertDevicePathToText(AsPath(Path), DisplayOnly, AllowShortcuts);
    std::string S = Utf8(T);
    FreePool(T);
    return S;
  }
};

// Returns V as N little-endian bytes, so Le(0x0781, 2) gives 81 07. Widths above eight are padded
// with zeros, which the MBR case uses for its twelve filler bytes.
Bytes Le(UINT64 V, int N) {
  Bytes D;
  PathBuilder::Le(D, V, N);
  return D;
}

Bytes Cat(std::initializer_list<Bytes> Parts) {
  Bytes Out;
  for (const Bytes &P : Parts) Out.insert(Out.end(), P.begin(), P.end());
  return Out;
}

// The first three GUID fields are little-endian, so CE 9E 3B FB prints as FB3B9ECE, while the last
// eight bytes print in stored order.
const Bytes kGuidBytes = {0xCE, 0x9E, 0x3B, 0xFB, 0xBA, 0x4A, 0x33, 0x49,
                          0xB4, 0x9D, 0xB4, 0xD6, 0x7D, 0x89, 0x23, 0x51};
const char *kGuidText = "FB3B9ECE-4ABA-4933-B49D-B4D67D892351";

TEST_F(DevicePathText, NodeForms) {
  const Bytes PcAnsi = {0x53, 0x47, 0xC1, 0xE0, 0xBE, 0xF9, 0xD2, 0x11,
                        0x9A, 0x0C, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D};
  const Bytes Vt100Plus = {0x0B, 0xC7, 0xAE, 0x7B, 0xE0, 0x57, 0x76, 0x4C,
                           0x8E, 0x87, 0x2F, 0x9E, 0x28, 0x08, 0x83, 0x43};
  Bytes Uart = Cat({Le(0, 4), Le(115200, 8), {8, 1, 1}});
  Bytes Gpt = Cat({Le(1, 4), Le(0x800, 8), Le(0x32000, 8), kGuidBytes, {2, 2}});
  // The signature field is 16 bytes wide in both partition styles; an MBR signature fills four and
  // zeros fill the rest. The last two bytes select the style: {1, 1} prints MBR, {2, 2} prints
  // GPT.
  Bytes Mbr = Cat({Le(2, 4), Le(0x3F, 8), Le(0x1000, 8), Le(0x12345678, 4), Le(0, 12), {1, 1}});
  // The node stores the local address before the remote one, but the text starts with the remote
  // one. Protocol 17 prints as UDP, the zero flag as DHCP, and the two port numbers do not appear.
  Bytes Ipv4 = Cat({{192, 168, 0, 2}, {192, 168, 0, 1}, Le(0, 2), Le(69, 2), Le(17, 2), {0}, {192, 168, 0, 1},
                    {255, 255, 255, 0}});
  // The address field is 32 bytes wide; with interface type 1 only the first six bytes are
  // printed.
  Bytes Mac = Cat({{0x52, 0x54, 0x00, 0x12, 0x34, 0x56}, Bytes(26, 0), {1}});
  // The serial number is UTF-16 without a terminator, so its length follows from the node length
  // alone.
  Bytes Serial = Cat({Le(0, 2), Le(0x0781, 2), Le(0x5567, 2), Le('S', 2), Le('N', 2), Le('1', 2)});
  Bytes Bbs = Cat({Le(2, 2), Le(0x0100, 2), {'S', 'A', 'T', 'A', 0}});
  // Some rows fix a choice of form. Acpi ID 0x050141D0 prints as Serial and 0x030341D0 as PNP0303,
  // but 0x12345678 stays a hex number. The NVMe identifier is printed from its last byte to its
  // first. An instance end becomes a comma, and a lone end node gives an empty string, not null.
  struct {
    Bytes Path;
    std::string Want;
  } Cases[] = {
      {PathBuilder().PciRoot(0).Pci(0x14, 0).Usb(0x0B, 0).End().Bytes(), "PciRoot(0x0)/Pci(0x14,0x0)/USB(0xB,0x0)"},
      {PathBuilder().PciRoot(0).Pci(0x1F, 0).Acpi(0x030341D0, 0).End().Bytes(),
       "PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0303,0x0)"},
      {PathBuilder().Acpi(0x050141D0, 1).Acpi(0x12345678, 2).End().Bytes(), "Serial(0x1)/Acpi(0x12345678,0x2)"},
      {PathBuilder().Node(2, 3, Le(0x80013400, 4)).End().Bytes(), "AcpiAdr(0x80013400)"},
      {PathBuilder().Node(2, 3, Cat({Le(1, 4), Le(2, 4)})).End().Bytes(), "AcpiAdr(0x1,0x2)"},
      {PathBuilder().Node(3, 15, {0xFF, 0xFF, 0xFF, 0xFF, 3, 1, 1}).End().Bytes(),
       "UsbClass(0xFFFF,0xFFFF,0x3,0x1,0x1)"},
      {PathBuilder().Node(3, 16, Serial).End().Bytes(), "UsbWwid(0x781,0x5567,0x0,\"SN1\")"},
      {PathBuilder().Node(3, 18, Cat({Le(0, 2), Le(0xFFFF, 2), Le(0, 2)})).End().Bytes(), "Sata(0x0,0xFFFF,0x0)"},
      {PathBuilder().Node(3, 23, Cat({Le(1, 4), {1, 2, 3, 4, 5, 6, 7, 8}})).End().Bytes(),
       "NVMe(0x1,08-07-06-05-04-03-02-01)"},
      {PathBuilder().Node(3, 11, Mac).End().Bytes(), "MAC(525400123456,0x1)"},
      {PathBuilder().Node(3, 12, Ipv4).End().Bytes(), "IPv4(192.168.0.1,UDP,DHCP,192.168.0.2,192.168.0.1,255.255.255.0)"},
      {PathBuilder().Node(3, 2, Cat({Le(1, 2), Le(2, 2)})).End().Bytes(), "Scsi(0x1,0x2)"},
      {PathBuilder().Node(3, 1, Cat({{1, 0}, Le(0, 2)})).End().Bytes(), "Ata(Secondary,Master,0x0)"},
      {PathBuilder().Node(3, 14, Uart).Node(3, 10, PcAnsi).End().Bytes(), "Uart(115200,8,N,1)/VenPcAnsi()"},
      {PathBuilder().Node(3, 10, Vt100Plus).End().Bytes(), "VenVt100Plus()"},
      {PathBuilder().Node(1, 4, Cat({kGuidBytes, {0xAB, 0x01}})).End().Bytes(), "VenHw(" + std::string(kGuidText) + ",AB01)"},
      {PathBuilder().Node(4, 3, kGuidBytes).End().Bytes(), "VenMedia(" + std::string(kGuidText) + ")"},
      {PathBuilder().Node(1, 3, Cat({Le(11, 4), Le(0xFF000000, 8), Le(0xFFFFFFFF, 8)})).End().Bytes(),
       "MemoryMapped(0xB,0xFF000000,0xFFFFFFFF)"},
      {PathBuilder().Node(4, 1, Gpt).File(u"\\EFI\\BOOT\\BOOTX64.EFI").End().Bytes(),
       "HD(1,GPT," + std::string(kGuidText) + ",0x800,0x32000)/\\EFI\\BOOT\\BOOTX64.EFI"},
      {PathBuilder().Node(4, 1, Mbr).End().Bytes(), "HD(2,MBR,0x12345678,0x3F,0x1000)"},
      {PathBuilder().Node(4, 2, Cat({Le(0, 4), Le(0x20, 8), Le(0x100, 8)})).End().Bytes(), "CDROM(0x0,0x20,0x100)"},
      {PathBuilder().Node(4, 7, kGuidBytes).Node(4, 6, kGuidBytes).End().Bytes(),
       "Fv(" + std::string(kGuidText) + ")/FvFile(" + std::string(kGuidText) + ")"},
      {PathBuilder().Node(5, 1, Bbs).End().Bytes(), "BBS(HD,SATA,0x100)"},
      {PathBuilder().Node(0x10, 0x20, {0xDE, 0xAD}).End().Bytes(), "Path(16,32,DEAD)"},
      {PathBuilder().Node(3, 0x7E, {}).End().Bytes(), "Path(3,126)"},
      {PathBuilder().Pci(2, 0).EndInstance().Pci(0x1F, 3).End().Bytes(), "Pci(0x2,0x0),Pci(0x1F,0x3)"},
      {PathBuilder().End().Bytes(), ""},
  };
  for (const auto &C : Cases) {
    EXPECT_EQ(Text(C.Path), C.Want);
  }
}

TEST_F(DevicePathText, DisplayOnlyAndShortcuts) {
  // These 15 bytes stop after the static flag, so the text leaves out gateway and mask instead of
  // falling back to the generic form.
  Bytes Ipv4 = Cat({{10, 0, 0, 2}, {10, 0, 0, 1}, Le(0, 2), Le(0, 2), Le(6, 2), {1}});  // pre-2.3 length
  Bytes Bbs = Cat({Le(5, 2), Le(0, 2), {'U', 'S', 'B', 0}});
  // Class 3 is what the shortcut turns into UsbHID, dropping the class from the arguments. Without
  // shortcuts the same bytes print as UsbClass.
  Bytes Hid = PathBuilder().Node(3, 15, {0x6D, 0x04, 0x1C, 0xC5, 3, 1, 2}).End().Bytes();
  struct {
    Bytes Path;
    BOOLEAN DisplayOnly;
    BOOLEAN Shortcuts;
    const char *Want;
  } Cases[] = {
      {PathBuilder().Node(3, 12, Ipv4).End().Bytes(), FALSE, FALSE, "IPv4(10.0.0.1,TCP,Static,10.0.0.2)"},
      {PathBuilder().Node(3, 12, Ipv4).End().Bytes(), TRUE, FALSE, "IPv4(10.0.0.1)"},
      {PathBuilder().Node(5, 1, Bbs).End().Bytes(), TRUE, FALSE, "BBS(USB,USB)"},
      {PathBuilder().Node(4, 2, Cat({Le(1, 4), Le(0x20, 8), Le(0x100, 8)})).End().Bytes(), TRUE, FALSE, "CDROM(0x1)"},
      {PathBuilder().Node(3, 1, Cat({{0, 1}, Le(3, 2)})).End().Bytes(), TRUE, FALSE, "Ata(0x3)"},
      {Hid, FALSE, TRUE, "UsbHID(0x46D,0xC51C,0x1,0x2)"},
      {Hid, FALSE, FALSE, "UsbClass(0x46D,0xC51C,0x3,0x1,0x2)"},
  };
  for (const auto &C : Cases) {
    EXPECT_EQ(Text(C.Path, C.DisplayOnly, C.Shortcuts), C.Want);
  }
}

// A node too short for its named form prints in the generic form and never
// reads past its own length.
TEST_F(DevicePathText, ShortNodesFallBackToGenericForm) {
  // Each of the first four rows lacks part of the fixed fields: a Pci node needs two data bytes
  // and has one, a vendor node needs 16 GUID bytes and has two.
  struct {
    Bytes Path;
    const char *Want;
  } Cases[] = {
      {PathBuilder().Node(1, 1, {0x02}).End().Bytes(), "Path(1,1,02)"},
      {PathBuilder().Node(4, 1, {1, 0, 0, 0}).End().Bytes(), "Path(4,1,01000000)"},
      {PathBuilder().Node(3, 10, {1, 2}).End().Bytes(), "Path(3,10,0102)"},
      {PathBuilder().Node(5, 1, {2, 0}).End().Bytes(), "Path(5,1,0200)"},
      // Unterminated strings are cut at the node's end.
      {PathBuilder().Node(5, 1, {2, 0, 0, 0, 'A', 'B'}).End().Bytes(), "BBS(HD,AB,0x0)"},
      {PathBuilder().Node(3, 24, {'h', 't', 't', 'p'}).End().Bytes(), "Uri(http)"},
  };
  for (const auto &C : Cases) {
    EXPECT_EQ(Text(C.Path), C.Want);
  }
}

TEST_F(DevicePathText, MalformedPathGivesNull) {
  Bytes Path = PathBuilder().Pci(1, 0).End().Bytes();
  // Byte 2 is the low half of the first node's length, so 6 becomes 0. That is less than the
  // four-byte header, and a walk by length could not advance.
  Path[2] = 0;
  EXPECT_EQ(ConvertDevicePathToText(AsPath(Path), FALSE, FALSE), nullptr);
  EXPECT_EQ(ConvertDevicePathToText(nullptr, FALSE, FALSE), nullptr);
}

TEST_F(DevicePathText, SingleNode) {
  // No end node is appended: the single-node call has to stop at the node's own length.
  Bytes Node = PathBuilder().Pci(0x1F, 6).Bytes();
  CHAR16 *T = ConvertDeviceNodeToText(AsPath(Node), FALSE, FALSE);
  EXPECT_EQ(Utf8(T), "Pci(0x1F,0x6)");
  FreePool(T);
}

TEST_F(DevicePathText, OutOfMemoryGivesNull) {
  Bytes Path = PathBuilder().PciRoot(0).Pci(0x14, 0).Usb(0x0B, 0).End().Bytes();
  // The next pool allocation fails. The path is built before this, and the result must be null,
  // not partial text.
  testpool::FailAfter(0);
  EXPECT_EQ(ConvertDevicePathToText(AsPath(Path), FALSE, FALSE), nullptr);
}

}  // namespace
