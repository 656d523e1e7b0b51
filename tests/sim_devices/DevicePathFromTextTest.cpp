// Device paths from text: the bytes of a few nodes checked by hand, every
// form round-tripped through lib's ConvertDevicePathToText, and malformed
// text refused.
#include "Bytes.h"
#include "DevicePathFromText.h"
#include "DevicePathLib.h"
#include "MemoryAllocationLib.h"
#include "SimTest.h"

namespace {

// Turns text into binary device paths and holds the result against three yardsticks. Selected
// nodes are compared with hand-written bytes, a broad list of paths is converted back to text by
// DevicePathLib and parsed again, and faulty text must throw. The round trip alone could miss an
// error that parser and converter share, which the hand-written bytes would show. ToText does the
// conversion back for the round trip.
class DevicePathFromTextTest : public sim::SimTest {
 protected:
  // A null result becomes "<NULL>", so a failed conversion shows up as a readable mismatch. The
  // library allocates the text from pool, so it is copied into a std::string and then freed here.
  std::string ToText(std::vector<uint8_t> &Path) {
    CHAR16 *T = ConvertDevicePathToText(sim::AsPath(Path), FALSE, FALSE);
    std::string S = T ? sim::Utf8(T) : "<NULL>";
    if (T) FreePool(T);
    return S;
  }
};

TEST_F(DevicePathFromTextTest, NodesHaveTheirBinaryLayout) {
  // A node starts with type, subtype and a 16-bit little-endian length that includes these 4
  // bytes. The PCI node stores the function before the device, so 0x14,0x3 in the text becomes 3,
  // 0x14.
  auto P = sim::DevicePathFromText("PciRoot(0x0)/Pci(0x14,0x3)/USB(0xB,0x0)");
  EXPECT_EQ(P, (std::vector<uint8_t>{2, 1, 12, 0, 0xD0, 0x41, 0x03, 0x0A, 0, 0, 0, 0,  // ACPI PNP0A03
                                     1, 1, 6, 0, 3, 0x14,                              // function, device
                                     3, 5, 6, 0, 0x0B, 0,                              // port, interface
                                     0x7F, 0xFF, 4, 0}));
  auto F = sim::DevicePathFromText("\\EFI\\BOOT\\BOOTX64.EFI");
  // A 4-byte header, 21 characters and a terminator at 2 bytes each, then the 4-byte end node: 52
  // bytes.
  ASSERT_EQ(F.size(), 4u + 22u * 2u + 4u);
  EXPECT_EQ(F[0], MEDIA_DEVICE_PATH);
  EXPECT_EQ(F[1], MEDIA_FILEPATH_DP);
  EXPECT_EQ(F[4], '\\');
  EXPECT_EQ(F[4 + 21 * 2], 0);  // NUL-terminated
  auto H = sim::DeviceNodeFromText("HD(2,MBR,0xCAFEF00D,0x800,0x1000)");
  // A single node comes without an end node, so this is the length of the hard drive node alone.
  ASSERT_EQ(H.size(), 42u);
  EXPECT_EQ(H[4], 2);
  // The start field begins at offset 8 and is little-endian: 0x800 is stored as 00 08, so its
  // second byte is the one that is set.
  EXPECT_EQ(H[8 + 1], 0x08);                    // start 0x800
  EXPECT_EQ(H[24], 0x0D);                       // signature, little-endian
  EXPECT_EQ(H[40], MBR_TYPE_PCAT);
  EXPECT_EQ(H[41], SIGNATURE_TYPE_MBR);
  auto Two = sim::DevicePathFromText("VenHw(11111111-2222-3333-4444-555555555555),PciRoot(0x1)");
  // The comma separates two instances. The vendor node takes 4 + 16 = 20 bytes, so the
  // end-of-instance node starts at offset 20.
  EXPECT_EQ(Two[20], END_DEVICE_PATH_TYPE);
  EXPECT_EQ(Two[21], END_INSTANCE_DEVICE_PATH_SUBTYPE);
}

TEST_F(DevicePathFromTextTest, EveryFormRoundTripsThroughLibsText) {
  // Compared literally with the library's output, so an entry must use its exact spelling: hex in
  // upper case without leading zeros, and blanks and commas as printed.
  const char *Texts[] = {
      "PciRoot(0x0)/Pci(0x14,0x0)/USB(0xB,0x0)",
      "PcieRoot(0x1)/Pci(0x1C,0x4)/Pci(0x0,0x0)/NVMe(0x1,00-11-22-33-44-55-66-77)",
      "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)/HD(1,GPT,C12A7328-F81F-11D2-BA4B-00A0C93EC93B,0x800,"
      "0x100000)/\\EFI\\BOOT\\BOOTX64.EFI",
      "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x1,0x0,0x0)/HD(1,MBR,0xCAFEF00D,0x800,0x1000)",
      "PciRoot(0x0)/Pci(0x1F,0x1)/Ata(Primary,Master,0x0)",
      "PciRoot(0x0)/Pci(0x2,0x0)/Scsi(0x1,0x0)/CDROM(0x0,0x20,0x40)",
      "MemoryMapped(0xB,0xFFC00000,0xFFFFFFFF)/FvFile(9D8243E8-8381-453D-ACEB-C350EE7757CA)",
      "Fv(7CB8BDC9-F8EB-4F34-AAEA-3EE4AF6516A1)/FvFile(D77C900D-A1C7-41C5-B989-0C3D37FCA432)",
      "PciRoot(0x0)/Pci(0x19,0x0)/MAC(001122334455,0x1)/IPv4(192.168.0.1,TCP,Static,192.168.0.2,192.168.0.254,"
      "255.255.255.0)",
      "UsbClass(0xFFFF,0xFFFF,0x3,0x1,0x1)",
      "UsbWwid(0x1234,0x5678,0x0,\"SN42\")",
      "BBS(HD,IDE 0: Disk,0x0)",
      "BBS(CDROM,,0x100)",
      "VenHw(11111111-2222-3333-4444-555555555555,0102)",
      "VenMsg(11111111-2222-3333-4444-555555555555)",
      "VenMedia(11111111-2222-3333-4444-555555555555)",
      "PciRoot(0x0)/Pci(0x1F,0x0)/Serial(0x0)/Uart(115200,8,N,1)/VenPcAnsi()",
      "Acpi(PNP0303,0x0)",
      "Keyboard(0x0)",
      "Ctrl(0x2)",
      "Unit(0x3)",
      "Offset(0x10,0x20)",
      "Media(11111111-2222-3333-4444-555555555555)",
      "Path(3,99,0A0B)",
      "PciRoot(0x0)/Pci(0x2,0x0)/AcpiAdr(0x80010100)",
      "VenHw(11111111-2222-3333-4444-555555555555),PciRoot(0x1)/Pci(0x1,0x0)",
  };
  for (const char *T : Texts) {
    auto Bytes = sim::DevicePathFromText(T);
    // Checked before the conversion, which walks the nodes by the lengths stored in them. ASSERT
    // stops the test here if those lengths do not fit the bytes.
    ASSERT_TRUE(IsDevicePathValid(sim::AsPath(Bytes), Bytes.size())) << T;
    std::string Back = ToText(Bytes);
    EXPECT_EQ(Back, T);
    // Still useful when the text check above fails: it tells a mere difference in spelling from a
    // path whose bytes have changed.
    EXPECT_EQ(sim::DevicePathFromText(Back), Bytes) << T;
  }
}

TEST_F(DevicePathFromTextTest, MalformedTextIsRefused) {
  const char *Bad[] = {
      "Pci(0x1G,0x0)",            // not a number
      "Pci(0x100,0x0)",           // too large for its field
      "NoSuchNode(1)",
      "HD(1,GPT,not-a-guid,0,0)",
      "NVMe(0x1,00-11)",          // a short EUI-64
      "PciRoot(0x0)//Pci(0x1,0x0)",
      "MAC(0011223,0x1)",         // odd hex digits
      "IPv4(300.1.1.1)",
  };
  for (const char *T : Bad) {
    // The refusal must be this exception type; returning an empty or partial path would fail the
    // test.
    EXPECT_THROW(sim::DevicePathFromText(T), std::invalid_argument) << T;
  }
}

}  // namespace
