// BuildLegacyBootOption: the option of one BBS entry, with the hardware path
// the entry's kind and index call for.
#include <functional>
#include <string>

#include "LegacyMachine.h"

using namespace oqtest;

namespace {

// Disks sit on SATA ports 0 and 2 and the NVMe drive has namespace 1, so a row naming port 5 or
// namespace 2 asks for a device that is not there.
class LegacyOptionBuildTest : public LegacyMachineTest {
 protected:
  LegacyOptionBuildTest() {
    M.AddSataDisk(0);
    M.AddSataDisk(2, sim::ElToritoMedia(), true);
    M.AddNvmeNamespace(1);
  }
};

// One row of the table below. VendorFlags comes last and has a default, so only the removable rows
// spell it out.
struct BuildCase {
  const char *Name;
  UINT16 Index;
  // Fills the BBS entry at Index. It runs inside the test body because the machine does not exist
  // yet when the rows are built.
  std::function<void(LegacyOptionBuildTest &, UINT16 Index)> Entry;
  std::string Path;  // expected text form; empty: no option
  UINT32 VendorFlags = VENDOR_DEVICE_CLASS_FIXED;
};
void PrintTo(const BuildCase &C, std::ostream *Out) { *Out << C.Name; }

class LegacyOptionBuildCases : public LegacyOptionBuildTest, public ::testing::WithParamInterface<BuildCase> {};

TEST_P(LegacyOptionBuildCases, BuildsTheOption) {
  const BuildCase &C = GetParam();
  C.Entry(*this, C.Index);
  BootOptionEntry Option;
  // A pattern instead of zeros, so that a field cleared before the failure is noticed shows up in
  // the comparison as well.
  memset(&Option, 0xA5, sizeof(Option));
  BootOptionEntry Untouched = Option;
  EFI_STATUS Status = BuildLegacyBootOption(&Option, &M.Bbs(C.Index), C.Index);
  if (C.Path.empty()) {
    EXPECT_EQ(Status, EFI_INVALID_PARAMETER);
    // A refused entry must leave the caller's structure byte for byte as it was, not half filled.
    EXPECT_EQ(memcmp(&Option, &Untouched, sizeof(Option)), 0) << "written although no option was built";
    return;
  }
  ASSERT_EQ(Status, EFI_SUCCESS);
  StoredOption Built = FromEntry(Option);
  EXPECT_EQ(Option.OptionNumber, OPTION_NUMBER_UNASSIGNED);
  EXPECT_EQ(Option.OptionType, OptionTypeBoot);
  EXPECT_EQ(Option.Attributes, (UINT32)LOAD_OPTION_ACTIVE);
  EXPECT_EQ(Option.Signature, LOAD_OPTION_SIGNATURE);
  EXPECT_EQ(Option.IsBootNext, FALSE);
  EXPECT_EQ(Built.VendorFlags, C.VendorFlags);
  // The BBS index is stored as two bytes, low byte first: index 24 gives 0x18, 0x00.
  EXPECT_EQ(Built.OptionalData, (Bytes{(uint8_t)C.Index, (uint8_t)(C.Index >> 8)}));
  EXPECT_EQ(Built.Path, P(C.Path));
  FreeBootOptionEntry(&Option);
}

// The lambda captures by copy, since it runs long after this function has returned. Text is copied
// as a pointer, so pass a string literal.
auto Sata(UINT16 Type, UINT16 Port, const char *Text) {
  return [=](LegacyOptionBuildTest &T, UINT16 Index) { T.M.SetSataEntry(Index, Type, Port, Text); };
}
auto OnSlot(UINT16 Type, UINT8 Slot, const char *Text) {
  return [=](LegacyOptionBuildTest &T, UINT16 Index) { T.M.SetEntry(Index, Type, Slot, Text); };
}
auto NvmeNamespace(UINT32 NamespaceId) {
  // The namespace number travels in the entry's IBV2 field. With 1 the builder finds the drive's
  // namespace, with 2 it finds none and refuses.
  return [=](LegacyOptionBuildTest &T, UINT16 Index) { T.M.SetEntry(Index, BBS_HARDDISK, kNvmeSlot, "NVMe SSD").IBV2 = NamespaceId; };
}

// Several rows differ in one input to show what decides. The network card in kNicSlot gets the
// IPv4 node at index 24 but not at 16, and a hard disk entry at 24 gets none. SATA port 0 yields a
// disk node at index 1, but at index 21 the path ends at the controller although the disk exists.
INSTANTIATE_TEST_SUITE_P(
    Kinds, LegacyOptionBuildCases,
    ::testing::Values(
        BuildCase{"SataDisk", 1, Sata(BBS_HARDDISK, 0, "SATA0 DISK"),
                  BbsNodeText("HD", "SATA0 DISK") + "/" + SataDiskText(0)},
        BuildCase{"SataCdRomIsRemovable", 3, Sata(BBS_CDROM, 2, "SATA2 DVD"),
                  BbsNodeText("CDROM", "SATA2 DVD") + "/" + SataDiskText(2), VENDOR_DEVICE_CLASS_REMOVABLE},
        BuildCase{"NvmeNamespace", 9, NvmeNamespace(1), BbsNodeText("HD", "NVMe SSD") + "/" + kNvmeText},
        BuildCase{"UsbDeviceGetsAPortlessUsbNode", 18, OnSlot(BBS_HARDDISK, kUsbSlot, "USB KEY"),
                  BbsNodeText("HD", "USB KEY") + "/" + kUsbControllerText + "/USB(0xFF,0xFF)"},
        BuildCase{"UsbCdRom", 17, OnSlot(BBS_CDROM, kUsbSlot, "USB DVD"),
                  BbsNodeText("CDROM", "USB DVD") + "/" + kUsbControllerText + "/USB(0xFF,0xFF)",
                  VENDOR_DEVICE_CLASS_REMOVABLE},
        BuildCase{"AddInNetworkGetsAZeroIpv4Node", 24, OnSlot(BBS_EMBED_NETWORK, kNicSlot, "PXE NIC"),
                  BbsNodeText("Network", "PXE NIC") + "/" + kNicText + "/" + kZeroIpv4},
        BuildCase{"AddInDiskGetsNoExtraNode", 24, OnSlot(BBS_HARDDISK, kNicSlot, "RAID"),
                  BbsNodeText("HD", "RAID") + "/" + kNicText},
        BuildCase{"NetworkOutsideTheAddInRange", 16, OnSlot(BBS_EMBED_NETWORK, kNicSlot, "LOM"),
                  BbsNodeText("Network", "LOM") + "/" + kNicText},
        BuildCase{"SataPortAboveIndex16IsTheController", 21, Sata(BBS_HARDDISK, 0, "SATA0"),
                  BbsNodeText("HD", "SATA0") + "/PciRoot(0x0)/Pci(0x17,0x0)"},
        BuildCase{"NoDiskOnThePort", 2, Sata(BBS_HARDDISK, 5, "SATA5"), ""},
        BuildCase{"NoSuchNamespace", 9, NvmeNamespace(2), ""},
        BuildCase{"NoControllerInTheSlot", 22, OnSlot(BBS_HARDDISK, 0x1A, "GONE"), ""}),
    [](const auto &Info) { return std::string(Info.param.Name); });

TEST_F(LegacyOptionBuildTest, TheBbsNodeCarriesTheTextCutAt60AsBytes) {
  M.SetSataEntry(1, BBS_HARDDISK, 0, std::string(50, 'M') + "\xE9");
  M.SetDescription(1, std::string(50, 'D'));
  BBS_TABLE &E = M.Bbs(1);
  // Sets a flag so that the node has to take its status from this entry.
  E.StatusFlags.Failed = 1;
  UINT16 Flags;
  // StatusFlags is a bit field structure, so its two bytes are copied out whole to compare with
  // the node.
  memcpy(&Flags, (const uint8_t *)&E + offsetof(BBS_TABLE, StatusFlags), 2);

  BootOptionEntry Option;
  ASSERT_EQ(BuildLegacyBootOption(&Option, &E, 1), EFI_SUCCESS);
  // 50 + 1 + 2 + 7 = 60 characters, so 43 of the 50 D's are cut. The byte 0xE9 is widened as a
  // signed char and becomes 0xFFE9 in the description.
  std::u16string Text = std::u16string(50, u'M') + u"\xFFE9" + u": " + std::u16string(7, u'D');
  EXPECT_EQ(std::u16string(Option.Description), Text);
  std::string Ascii = std::string(50, 'M') + "\xE9: " + std::string(7, 'D');
  // Device type and status flags are 16 bits each, low byte first. In the node the text keeps the
  // single byte 0xE9.
  Bytes Payload{BBS_HARDDISK, 0, (uint8_t)Flags, (uint8_t)(Flags >> 8)};
  Payload.insert(Payload.end(), Ascii.begin(), Ascii.end());
  Payload.push_back(0);
  Bytes Expected = Node(BBS_DEVICE_PATH, BBS_BBS_DP, Payload);
  Append(Expected, P(SataDiskText(0)));
  EXPECT_EQ(FromEntry(Option).Path, Expected);
  // 4 bytes of node header, 2 of type, 2 of flags and the closing zero make 9, plus 60 of text.
  EXPECT_EQ(DevicePathNodeLength(Option.FilePath), 9u + 60u);
  FreeBootOptionEntry(&Option);
}

TEST_F(LegacyOptionBuildTest, RefusesNullArguments) {
  // The entry itself can be built, so the null pointer is the one reason left for each refusal.
  M.SetSataEntry(1, BBS_HARDDISK, 0, "SATA0");
  BootOptionEntry Option;
  EXPECT_EQ(BuildLegacyBootOption(NULL, &M.Bbs(1), 1), EFI_INVALID_PARAMETER);
  EXPECT_EQ(BuildLegacyBootOption(&Option, NULL, 1), EFI_INVALID_PARAMETER);
}

TEST_F(LegacyOptionBuildTest, ADiskOnAnotherControllerAtTheSameSlotNumberIsNotTaken) {
  // The disk's path must lead to the controller at the entry's bus, device
  // and function: a disk with the same SATA node under another controller
  // does not count.
  sim::PciDevice Other(fw, M.Root, sim::PciConfig::Endpoint(0x8086, 0xA353, 0x01, 0x06, 0x01), {.Device = 0x18});
  // The last node is the one a disk on port 3 of the machine's own controller would have. That
  // port is empty, so a search by the SATA node alone would pick this disk.
  auto Path = sim::AppendPath(Other.Path(), P("Sata(0x3,0xFFFF,0x0)"));
  sim::BlockDevice Disk(fw, Path, sim::BlankDisk(16));
  sim::DiskInfo Info(fw, Disk, {.Interface = gEfiDiskInfoAhciInterfaceGuid});
  M.SetSataEntry(1, BBS_HARDDISK, 3, "SATA3");
  BootOptionEntry Option;
  EXPECT_EQ(BuildLegacyBootOption(&Option, &M.Bbs(1), 1), EFI_INVALID_PARAMETER);
  // Only the device number changes, and the same disk is now accepted. This shows that the refusal
  // came from the controller's address.
  M.Bbs(1).Device = 0x18;
  ASSERT_EQ(BuildLegacyBootOption(&Option, &M.Bbs(1), 1), EFI_SUCCESS);
  FreeBootOptionEntry(&Option);
}

}  // namespace
