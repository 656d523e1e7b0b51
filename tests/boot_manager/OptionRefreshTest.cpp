// The boot option refresh on the simulated machine: new devices get options,
// options whose device has gone leave BootOrder or are replaced by their
// saved copies, options whose device moved take it over, flagged options
// get new descriptions, and a refresh over unchanged devices writes nothing.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BdsHookTableStandIn.h"
#include "BootDeviceMachine.h"
#include "legacy/LegacyOptions.h"
#include "MemoryAllocationLib.h"
#include "PathBytes.h"
#include "Protocol/BootRefreshMarkerProtocol.h"
#include "SimTest.h"
#include "Sweep.h"
#include "enumeration/BootEnumeration.h"
#include "enumeration/OptionRefresh.h"

using namespace oqtest;

namespace {

constexpr const char16_t *kLoader = u"\\EFI\\Microsoft\\Boot\\bootmgfw.efi";
constexpr const char16_t *kOtherLoader = u"\\EFI\\debian\\grubx64.efi";
constexpr const char *kGoneStick = "PciRoot(0x0)/Pci(0x14,0x0)/USB(0x7,0x0)/Unit(0x0)";
constexpr const char *kGonePartition = "HD(1,GPT,0A1B2C3D-5E6F-4A0B-8C1D-2E3F405162FF,0x800,0x1000)";

Bytes AutoData() {
  const auto *Raw = reinterpret_cast<const uint8_t *>(&gAutoCreatedOptionGuid);
  return Bytes(Raw, Raw + sizeof(EFI_GUID));
}

std::u16string BackupName(unsigned Number) {
  char Text[16];
  snprintf(Text, sizeof(Text), "Boot%08X", Number);
  return std::u16string(Text, Text + 12);
}

// An option the refresh made: the device's description and path, the mark
// as optional data, its DeviceClass in the trailer.
OptionImage Automatic(const std::u16string &Description, const Bytes &Path, uint32_t VendorFlags) {
  OptionImage Image;
  Image.Description = Description;
  Image.FilePath = Path;
  Image.OptionalData = AutoData();
  Image.VendorFlags = VendorFlags;
  return Image;
}

OptionImage HardDrive(const std::u16string &Description, const Bytes &Path, uint32_t VendorFlags = 0) {
  OptionImage Image;
  Image.Description = Description;
  Image.FilePath = Path;
  Image.VendorFlags = VendorFlags;
  return Image;
}

class OptionRefreshTest : public LoadOptionTest {
 protected:
  void TearDown() override {
    ReleaseVendorBootPolicyState();
    LegacyRefreshHook = nullptr;
    LoadOptionTest::TearDown();
  }

  // The refresh runs only while Tarvik's marker is installed.
  void InstallMarker() { fw.Handles().Add(gBootRefreshMarkerProtocolGuid, nullptr); }

  static Bytes DiskOf(sim::Machine &M) { return M.Disk->Path(); }
  // A short-form path on the ESP of M: its hard-drive node and a file.
  static Bytes OnEsp(sim::Machine &M, const std::u16string &File = kLoader) {
    Bytes Node(M.EspPartition->Path().begin() + (M.Disk->Path().size() - END_DEVICE_PATH_LENGTH),
               M.EspPartition->Path().end() - END_DEVICE_PATH_LENGTH);
    return sim::MakePath({Node, sim::FilePathNode(File)});
  }
  // The same on the basic data partition, which gets a file system of its own.
  static Bytes OnData(sim::Machine &M) {
    Bytes Node(M.DataPartition->Path().begin() + (M.Disk->Path().size() - END_DEVICE_PATH_LENGTH),
               M.DataPartition->Path().end() - END_DEVICE_PATH_LENGTH);
    return sim::MakePath({Node, sim::FilePathNode(kOtherLoader)});
  }
  static Bytes OnGonePartition() { return sim::MakePath({sim::DeviceNodeFromText(kGonePartition), sim::FilePathNode(kLoader)}); }

  bool Exists(unsigned Number) { return store.Get(BootName(Number)).has_value(); }
  // A refresh over what the last one left: it succeeds and writes nothing.
  void ExpectQuietRefresh() {
    size_t Writes = store.Writes();
    ASSERT_EQ(RefreshBootOptions(), EFI_SUCCESS);
    EXPECT_EQ(store.WrittenSince(Writes), std::vector<std::u16string>{});
  }
  std::optional<Bytes> Saved(unsigned Number) { return store.Get(BackupName(Number), gOqVariableGuid); }
  std::vector<uint16_t> Order() { return store.Order().value_or(std::vector<uint16_t>{}); }
  // The parsed Boot####, for the fields a check needs.
  struct Stored {
    std::u16string Description;
    UINT32 VendorFlags = 0;
    UINT32 Attributes = 0;
    Bytes Path;
    Bytes OptionalData;
  };
  std::optional<Stored> Read(unsigned Number) {
    BootOptionEntry Entry;
    if (EFI_ERROR(LoadBootOptionByNumber((UINT16)Number, &Entry))) {
      return std::nullopt;
    }
    Stored Out{Entry.Description, Entry.VendorFlags, Entry.Attributes, sim::PathBytes(Entry.FilePath),
               Bytes(Entry.OptionalData, Entry.OptionalData + Entry.OptionalDataSize)};
    FreeBootOptionEntry(&Entry);
    return Out;
  }
  void ExpectAnOptionForEachBootDevice(const char *Node, bool BeforeIp, std::vector<std::u16string> Expected);
};

// ---- A machine without options -------------------------------------------------------

TEST_F(OptionRefreshTest, EveryDeviceGetsAnOptionAndASecondRefreshWritesNothing) {
  BootDeviceMachine D(fw);
  InstallMarker();
  ASSERT_EQ(RefreshBootOptions(), EFI_SUCCESS);
  std::vector<Found> Devices = D.Expected();
  std::vector<uint16_t> Numbers;
  for (uint16_t Number = 0; Number < Devices.size(); Number++) {
    SCOPED_TRACE(Number);
    Numbers.push_back(Number);
    auto Option = Read(Number);
    ASSERT_TRUE(Option.has_value());
    EXPECT_EQ(Option->Description, Devices[Number].Description);
    EXPECT_EQ(Option->Path, Devices[Number].Path);
    EXPECT_EQ(Option->VendorFlags, Devices[Number].DeviceClass);
    EXPECT_EQ(Option->Attributes, LOAD_OPTION_ACTIVE);
    EXPECT_EQ(Option->OptionalData, AutoData());
  }
  EXPECT_EQ(Order(), Numbers);

  ExpectQuietRefresh();
  EXPECT_EQ(Order(), Numbers);
}

TEST_F(OptionRefreshTest, WithoutTheMarkerNothingHappens) {
  sim::Machine M(fw);
  EXPECT_EQ(RefreshBootOptions(), EFI_NOT_FOUND);
  EXPECT_EQ(store.Writes(), 0u);
}

TEST_F(OptionRefreshTest, TheLegacyRefreshEndsItAndGivesTheStatus) {
  sim::Machine M(fw);
  InstallMarker();
  static int Calls;
  Calls = 0;
  LegacyRefreshHook = [] {
    Calls++;
    return EFI_NOT_FOUND;
  };
  EXPECT_EQ(RefreshBootOptions(), EFI_NOT_FOUND);
  EXPECT_EQ(Calls, 1);
  EXPECT_TRUE(Exists(0));  // the UEFI options were made first
}

// New options take the lowest numbers that neither BootOrder nor BootNext
// hold, and go to the end of BootOrder.
TEST_F(OptionRefreshTest, NewDevicesGetTheLowestFreeNumbers) {
  sim::Machine M(fw);
  sim::UsbStick Stick(fw, 1, u"SanDisk", u"Cruzer Blade", u"4C530001");
  InstallMarker();
  OptionImage Other;
  Other.FilePath = P("VenHw(5CEA02C9-4D07-69D3-269F-4496FBE096F0)");
  for (unsigned Number : {0u, 1u, 2u}) {
    Other.Description = u"Other " + std::u16string(1, char16_t(u'0' + Number));
    store.SetOption(Number, Other);
  }
  store.SetOrder(u"BootOrder", {0x0, 0x2});
  store.SetBootNext(0x1);
  ASSERT_EQ(RefreshBootOptions(), EFI_SUCCESS);
  EXPECT_EQ(Order(), (std::vector<uint16_t>{0x0, 0x2, 0x3, 0x4}));
  EXPECT_EQ(Read(3)->Description, u"SanDisk Cruzer Blade 4C530001");  // removable first
  EXPECT_EQ(Read(4)->Description, u"SIM SATA DISK ");
}

// ---- Options whose device has gone -----------------------------------------------------

TEST_F(OptionRefreshTest, OptionsWhoseDeviceHasGone) {
  sim::Machine M(fw);
  M.Esp->AddFile(kLoader, {0x4D, 0x5A});
  Bytes Corrupt = HardDrive(u"Saved", DiskOf(M)).Build();
  Corrupt[4] = 0xFF;  // FilePathListLength past the end
  struct {
    const char *Name;
    OptionImage Option;               // stored as Boot0001, listed in BootOrder
    std::optional<Bytes> Copy;        // its saved copy
    std::vector<uint16_t> Order;      // BootOrder after the refresh
    std::optional<Bytes> After;       // Boot0001 after the refresh; nullopt: deleted
    bool CopyKept;
  } Cases[] = {
      {"an automatic option leaves BootOrder, its variable stays",
       Automatic(u"Gone Stick", P(kGoneStick), VENDOR_DEVICE_CLASS_REMOVABLE), std::nullopt, {0x0},
       Automatic(u"Gone Stick", P(kGoneStick), VENDOR_DEVICE_CLASS_REMOVABLE).Build(), false},
      {"a flagged automatic option stays",
       Automatic(u"Gone Stick", P(kGoneStick), VENDOR_FLAG_BIT0 | VENDOR_DEVICE_CLASS_REMOVABLE), std::nullopt,
       {0x1, 0x0}, Automatic(u"Gone Stick", P(kGoneStick), VENDOR_FLAG_BIT0 | VENDOR_DEVICE_CLASS_REMOVABLE).Build(),
       false},
      {"a hard-drive option without a copy is deleted", HardDrive(u"Gone OS", OnGonePartition()), std::nullopt,
       {0x0}, std::nullopt, false},
      {"a flagged copy is put back", HardDrive(u"Gone OS", OnGonePartition()),
       HardDrive(u"Saved OS", P("VenHw(5CEA02C9-4D07-69D3-269F-4496FBE096F1)"), VENDOR_FLAG_BIT0).Build(),
       {0x1, 0x0}, HardDrive(u"Saved OS", P("VenHw(5CEA02C9-4D07-69D3-269F-4496FBE096F1)"), VENDOR_FLAG_BIT0).Build(),
       false},
      // The copy stands for the disk, so the disk gets no option of its own.
      {"a copy of a device found is put back", HardDrive(u"Gone OS", OnGonePartition()),
       Automatic(u"SIM SATA DISK ", DiskOf(M), VENDOR_DEVICE_CLASS_FIXED).Build(), {0x1},
       Automatic(u"SIM SATA DISK ", DiskOf(M), VENDOR_DEVICE_CLASS_FIXED).Build(), false},
      {"a copy of no device found goes with the option", HardDrive(u"Gone OS", OnGonePartition()),
       Automatic(u"Gone Stick", P(kGoneStick), VENDOR_DEVICE_CLASS_REMOVABLE).Build(), {0x0}, std::nullopt, false},
      {"a corrupt copy goes with the option", HardDrive(u"Gone OS", OnGonePartition()), Corrupt, {0x0},
       std::nullopt, false},
      {"a hard-drive option whose file is there stays", HardDrive(u"Windows Boot Manager", OnEsp(M)), std::nullopt,
       {0x1, 0x0}, HardDrive(u"Windows Boot Manager", OnEsp(M)).Build(), false},
  };
  InstallMarker();
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    for (unsigned Number : {0u, 1u}) {
      fw.Variables().Remove(BootName(Number), gEfiGlobalVariableGuid);
    }
    store.SetOption(1, Case.Option);
    store.SetOrder(u"BootOrder", {0x1});
    if (Case.Copy) {
      store.Set(BackupName(1), gOqVariableGuid, *Case.Copy);
    }
    ASSERT_EQ(RefreshBootOptions(), EFI_SUCCESS);
    EXPECT_EQ(Order(), Case.Order);
    EXPECT_EQ(store.Get(BootName(1)), Case.After);
    EXPECT_EQ(Saved(1).has_value(), Case.CopyKept);
    fw.Variables().Remove(BackupName(1), gOqVariableGuid);
  }
}

// Options whose descriptions the platform boot manager protects are neither
// deleted nor renamed.
TEST_F(OptionRefreshTest, ProtectedOptionsAreLeftAlone) {
  sim::Machine M(fw);
  sim::BdsHookTableStandIn Bds(fw);
  Bds.SetProtectedDescriptions({u"Windows Boot Manager", u"Setup Disk"});
  InstallMarker();
  OptionImage Os = HardDrive(u"Windows Boot Manager", OnGonePartition());
  OptionImage Disk = Automatic(u"Setup Disk", DiskOf(M), VENDOR_FLAG_BIT0 | VENDOR_DEVICE_CLASS_FIXED);
  store.SetOption(1, Os);
  store.SetOption(2, Disk);
  store.SetOrder(u"BootOrder", {0x1, 0x2});
  ASSERT_EQ(RefreshBootOptions(), EFI_SUCCESS);
  EXPECT_EQ(store.Get(BootName(1)), Os.Build());
  EXPECT_EQ(store.Get(BootName(2)), Disk.Build());
  EXPECT_EQ(Order(), (std::vector<uint16_t>{0x1, 0x2, 0x0}));  // the disk under its own description
}

// A network boot switch that cannot be read is not a switch that is off:
// the network device's option keeps its place.
TEST_F(OptionRefreshTest, AnUnreadableNetworkSwitchDropsNoNetworkOption) {
  sim::Machine M(fw);
  sim::NetworkBootDevice Network(fw, *M.Root, u"Adapter");
  fw.Variables().Preset(u"OQ_BootOptions", gOqVariableGuid, NV_BS_RT, {1, 0, 0, 0, 1, 1});
  InstallMarker();
  ASSERT_EQ(RefreshBootOptions(), EFI_SUCCESS);
  ASSERT_EQ(Order(), (std::vector<uint16_t>{0x0, 0x1}));
  EXPECT_EQ(Read(1)->Description, u"IPV4 Network - Adapter");
  fw.Variables().FailReadsOf(u"OQ_BootOptions");
  size_t Writes = store.Writes();
  EXPECT_EQ(RefreshBootOptions(), EFI_DEVICE_ERROR);
  EXPECT_EQ(store.WrittenSince(Writes), std::vector<std::u16string>{});
  fw.Variables().ClearReadFailures();
}

// An option that cannot be read just now, or a BootOrder or BootNext that
// cannot, is still there: no device gets a second option, and nothing is
// decided on a list without it.
TEST_F(OptionRefreshTest, UnreadableOptionVariablesChangeNothing) {
  sim::Machine M(fw);
  InstallMarker();
  ASSERT_EQ(RefreshBootOptions(), EFI_SUCCESS);
  Bytes Disk = *store.Get(BootName(0));
  struct {
    const char16_t *Failing;
    std::vector<uint16_t> Order;  // BootNext is 0 in every case
  } Cases[] = {{u"Boot0000", {0x0}}, {u"BootOrder", {0x0}}, {u"BootNext", {}}};
  for (const auto &Case : Cases) {
    SCOPED_TRACE(std::string(Case.Failing, Case.Failing + std::char_traits<char16_t>::length(Case.Failing)));
    store.SetOrder(u"BootOrder", Case.Order);
    store.SetBootNext(0x0);
    fw.Variables().FailReadsOf(Case.Failing);
    size_t Writes = store.Writes();
    EXPECT_EQ(RefreshBootOptions(), EFI_DEVICE_ERROR);
    EXPECT_EQ(store.WrittenSince(Writes), std::vector<std::u16string>{});
    fw.Variables().ClearReadFailures();
    EXPECT_EQ(Order(), Case.Order);
    EXPECT_EQ(store.Get(BootName(0)), Disk);
    fw.Variables().Remove(BootName(1), gEfiGlobalVariableGuid);
  }
}

// ---- Options whose device is found under another path ----------------------------------

// A disk that holds the loader of a hard-drive option gets an automatic
// option at the first refresh; the second merges it into the hard-drive
// option (saved under that option's number, bit 2 set); from then on the
// disk gets no option of its own and nothing is written.
TEST_F(OptionRefreshTest, AHardDriveOptionTakesItsDiskOver) {
  sim::Machine M(fw);
  M.Esp->AddFile(kLoader, {0x4D, 0x5A});
  InstallMarker();
  OptionImage Os = HardDrive(u"Windows Boot Manager", OnEsp(M));
  store.SetOption(0, Os);
  store.SetOrder(u"BootOrder", {0x0});

  ASSERT_EQ(RefreshBootOptions(), EFI_SUCCESS);
  EXPECT_EQ(Order(), (std::vector<uint16_t>{0x0, 0x1}));
  EXPECT_EQ(store.Get(BootName(0)), Os.Build());
  OptionImage Disk = Automatic(u"SIM SATA DISK ", DiskOf(M), VENDOR_DEVICE_CLASS_FIXED);
  EXPECT_EQ(store.Get(BootName(1)), Disk.Build());

  ASSERT_EQ(RefreshBootOptions(), EFI_SUCCESS);
  EXPECT_EQ(Order(), (std::vector<uint16_t>{0x0}));
  EXPECT_FALSE(Exists(1));
  EXPECT_EQ(Saved(0), Disk.Build());
  Os.VendorFlags = VENDOR_FLAG_TOOK_OVER_DEVICE;
  EXPECT_EQ(store.Get(BootName(0)), Os.Build());

  ExpectQuietRefresh();
  EXPECT_EQ(Order(), (std::vector<uint16_t>{0x0}));

  // The OS goes from the disk: its saved disk option comes back in its place.
  M.Esp->Remove(kLoader);
  ASSERT_EQ(RefreshBootOptions(), EFI_SUCCESS);
  EXPECT_EQ(store.Get(BootName(0)), Disk.Build());
  EXPECT_FALSE(Saved(0).has_value());
  EXPECT_EQ(Order(), (std::vector<uint16_t>{0x0}));
}

// A second operating system on the same disk: its hard-drive option finds
// the disk's entry already taken by the first one's merge, and its loader is
// there all the same, so it keeps its place in BootOrder, untouched. Once
// the merge is done, refreshes write nothing.
TEST_F(OptionRefreshTest, ASecondHardDriveOptionOnTheDiskStays) {
  sim::Machine M(fw);
  M.Esp->AddFile(kLoader, {0x4D, 0x5A});
  sim::SimpleFileSystem Data(fw, *M.DataPartition);
  Data.AddFile(kOtherLoader, {0x4D, 0x5A});
  InstallMarker();
  OptionImage Windows = HardDrive(u"Windows Boot Manager", OnEsp(M));
  OptionImage Debian = HardDrive(u"debian", OnData(M));
  store.SetOption(0, Windows);
  store.SetOption(1, Debian);
  store.SetOrder(u"BootOrder", {0x0, 0x1});
  // The first refresh gives the disk an option, the second merges it into
  // the first hard-drive option; from then on nothing changes, and the
  // partition cache is not reordered by the checks of the two options.
  for (int Refresh = 0; Refresh < 4; Refresh++) {
    SCOPED_TRACE(Refresh);
    size_t Writes = store.Writes();
    ASSERT_EQ(RefreshBootOptions(), EFI_SUCCESS);
    EXPECT_EQ(Order(), Refresh == 0 ? (std::vector<uint16_t>{0x0, 0x1, 0x2}) : (std::vector<uint16_t>{0x0, 0x1}));
    EXPECT_EQ(store.Get(BootName(1)), Debian.Build());
    if (Refresh >= 2) {
      EXPECT_EQ(store.WrittenSince(Writes), std::vector<std::u16string>{});
    }
  }
  Windows.VendorFlags = VENDOR_FLAG_TOOK_OVER_DEVICE;  // the disk went to the first
  EXPECT_EQ(store.Get(BootName(0)), Windows.Build());
}

// The disk's option was flagged by another component: the hard-drive option
// moves to that option's number and takes its flags; the flagged option is
// saved under its own number.
TEST_F(OptionRefreshTest, AHardDriveOptionTakesAFlaggedOptionsPlace) {
  sim::Machine M(fw);
  M.Esp->AddFile(kLoader, {0x4D, 0x5A});
  InstallMarker();
  OptionImage Os = HardDrive(u"Windows Boot Manager", OnEsp(M));
  OptionImage Disk = Automatic(u"SIM SATA DISK ", DiskOf(M), VENDOR_FLAG_BIT0 | VENDOR_DEVICE_CLASS_FIXED);
  store.SetOption(2, Os);
  store.SetOption(5, Disk);
  store.SetOrder(u"BootOrder", {0x5, 0x2});

  ASSERT_EQ(RefreshBootOptions(), EFI_SUCCESS);
  EXPECT_EQ(Order(), (std::vector<uint16_t>{0x5}));
  EXPECT_FALSE(Exists(2));
  EXPECT_EQ(Saved(5), Disk.Build());
  OptionImage Moved = Os;
  Moved.VendorFlags = VENDOR_FLAG_BIT0 | VENDOR_DEVICE_CLASS_FIXED | VENDOR_FLAG_TOOK_OVER_DEVICE;
  EXPECT_EQ(store.Get(BootName(5)), Moved.Build());

  ExpectQuietRefresh();
}

// A stick whose block device is now published one node higher: the old
// automatic option keeps its number and takes the new path's option over.
TEST_F(OptionRefreshTest, AnAutomaticOptionFollowsItsDeviceToAShorterPath) {
  sim::Machine M(fw);
  InstallMarker();
  const char *StickPath = "PciRoot(0x0)/Pci(0x14,0x0)/USB(0x1,0x0)";
  sim::BlockDevice::Options Removable;
  Removable.Removable = true;
  sim::BlockDevice Stick(fw, P(StickPath), sim::BlankDisk(8), Removable);
  OptionImage Old = Automatic(u"USB Device", P(std::string(StickPath) + "/Unit(0x0)"), VENDOR_DEVICE_CLASS_REMOVABLE);
  store.SetOption(0, Old);
  OptionImage Disk = Automatic(u"SIM SATA DISK ", DiskOf(M), VENDOR_DEVICE_CLASS_FIXED);
  store.SetOption(1, Disk);
  store.SetOrder(u"BootOrder", {0x0, 0x1});

  ASSERT_EQ(RefreshBootOptions(), EFI_SUCCESS);
  EXPECT_EQ(Order(), (std::vector<uint16_t>{0x0, 0x1, 0x2}));
  OptionImage New = Automatic(u"USB Device", P(StickPath), VENDOR_DEVICE_CLASS_REMOVABLE);
  EXPECT_EQ(store.Get(BootName(2)), New.Build());

  ASSERT_EQ(RefreshBootOptions(), EFI_SUCCESS);
  EXPECT_EQ(Order(), (std::vector<uint16_t>{0x0, 0x1}));
  EXPECT_FALSE(Exists(2));
  EXPECT_EQ(Saved(0), New.Build());
  Old.VendorFlags |= VENDOR_FLAG_TOOK_OVER_DEVICE;
  EXPECT_EQ(store.Get(BootName(0)), Old.Build());

  ExpectQuietRefresh();
}

// The path of another boot device of the adapter of Pxe: the PXE device's
// with Node put in, before the IP node or behind it.
Bytes BesidePxe(const sim::NetworkBootDevice &Pxe, const char *Node, bool BeforeIp) {
  Bytes Inserted = sim::DeviceNodeFromText(Node);
  Bytes Path(Pxe.Boot->Path().begin(), Pxe.Boot->Path().end() - END_DEVICE_PATH_LENGTH);
  Bytes Ip(Path.begin() + (Pxe.Mac->Path().size() - END_DEVICE_PATH_LENGTH), Path.end());
  Path.resize(Path.size() - (BeforeIp ? Ip.size() : 0));
  Path.insert(Path.end(), Inserted.begin(), Inserted.end());
  if (BeforeIp) {
    Path.insert(Path.end(), Ip.begin(), Ip.end());
  }
  Path.insert(Path.end(), {0x7F, 0xFF, 0x04, 0x00});
  return Path;
}

// One adapter, two boot devices: the PXE device of NetworkBootDevice and a
// second load-file device beside it (BesidePxe). Each keeps an option of its
// own, over a first refresh and a second one that writes nothing.
void OptionRefreshTest::ExpectAnOptionForEachBootDevice(const char *Node, bool BeforeIp,
                                                        std::vector<std::u16string> Expected) {
  sim::Machine M(fw);
  sim::NetworkBootDevice Pxe(fw, *M.Root, u"");
  sim::LoadFileDevice Second(fw, BesidePxe(Pxe, Node, BeforeIp), {0x4D, 0x5A});
  fw.Variables().Preset(u"OQ_BootOptions", gOqVariableGuid, NV_BS_RT, {1, 0, 0, 0, 1, 1});

  auto Network = [&] {
    std::vector<std::u16string> Found;
    for (uint16_t Number : Order()) {
      auto Option = Read(Number);
      if (!Option || Option->Description != u"SIM SATA DISK ") {
        Found.push_back(Option ? Option->Description : u"(unreadable)");
      }
    }
    std::sort(Found.begin(), Found.end());
    return Found;
  };
  std::sort(Expected.begin(), Expected.end());
  ASSERT_EQ(RefreshBootOptions(), EFI_SUCCESS);
  EXPECT_EQ(Network(), Expected);
  ExpectQuietRefresh();
  EXPECT_EQ(Network(), Expected);
}

// HTTP boot's path is the PXE device's with a URI node behind it.
TEST_F(OptionRefreshTest, PxeAndHttpBootOfOneAdapterKeepTheirOptions) {
  InstallMarker();
  ExpectAnOptionForEachBootDevice("Uri(bootfile)", false, {u"IPV4 Network", u"Http"});
}

// PXE on a VLAN: the adapter's untagged PXE device's nodes, and a VLAN node.
// The VLAN device is found where its option says, so nothing moved: it must
// not take the untagged device's option over.
TEST_F(OptionRefreshTest, PxeUntaggedAndOnAVlanKeepTheirOptions) {
  InstallMarker();
  ExpectAnOptionForEachBootDevice("Vlan(5)", true, {u"IPV4 Network", u"IPV4 Network"});
}

// HTTP boot gone from the adapter, PXE still there: the PXE device, found
// under a path that holds the HTTP option's nodes, is not the HTTP device
// moved. The HTTP option leaves BootOrder; the PXE option stays as it was.
TEST_F(OptionRefreshTest, AnHttpOptionWhoseDeviceWentLeavesThePxeOptionAlone) {
  sim::Machine M(fw);
  InstallMarker();
  sim::NetworkBootDevice Pxe(fw, *M.Root, u"");
  fw.Variables().Preset(u"OQ_BootOptions", gOqVariableGuid, NV_BS_RT, {1, 0, 0, 0, 1, 1});
  OptionImage PxeOption = Automatic(u"IPV4 Network", Pxe.Boot->Path(), 0);
  OptionImage HttpOption = Automatic(u"Http", BesidePxe(Pxe, "Uri(bootfile)", false), 0);
  store.SetOption(0, PxeOption);
  store.SetOption(1, HttpOption);
  store.SetOption(2, Automatic(u"SIM SATA DISK ", DiskOf(M), VENDOR_DEVICE_CLASS_FIXED));
  store.SetOrder(u"BootOrder", {0x0, 0x1, 0x2});

  ASSERT_EQ(RefreshBootOptions(), EFI_SUCCESS);
  EXPECT_EQ(Order(), (std::vector<uint16_t>{0x0, 0x2}));
  EXPECT_EQ(store.Get(BootName(0)), PxeOption.Build());
  EXPECT_EQ(store.Get(BootName(1)), HttpOption.Build()) << "an automatic option's variable stays";
  EXPECT_FALSE(Saved(1).has_value());
  ExpectQuietRefresh();
}

// ---- Flagged options -------------------------------------------------------------------

TEST_F(OptionRefreshTest, FlaggedOptionsTakeTheDevicesDescription) {
  sim::Machine M(fw);
  InstallMarker();
  struct {
    const char *Name;
    uint32_t VendorFlags;
    uint32_t Attributes;
    bool AutoData;
    std::u16string After;         // Boot0001's description after the refresh
    std::vector<uint16_t> Order;  // 0: the disk got an option of its own
  } Cases[] = {
      {"renamed", VENDOR_FLAG_BIT0 | VENDOR_DEVICE_CLASS_FIXED, LOAD_OPTION_ACTIVE, true, u"SIM SATA DISK ", {0x1}},
      // No device describes it any more, and it is not active: it leaves
      // BootOrder before it could be renamed.
      {"inactive", VENDOR_FLAG_BIT0 | VENDOR_DEVICE_CLASS_FIXED, 0, true, u"Old Name", {0x0}},
      {"bit 1 keeps it", VENDOR_FLAG_BIT0 | VENDOR_FLAG_BIT1 | VENDOR_DEVICE_CLASS_FIXED, LOAD_OPTION_ACTIVE, true,
       u"Old Name", {0x1, 0x0}},
      {"another device class", VENDOR_FLAG_BIT0 | VENDOR_DEVICE_CLASS_REMOVABLE, LOAD_OPTION_ACTIVE, true,
       u"Old Name", {0x1, 0x0}},
      {"other optional data", VENDOR_FLAG_BIT0 | VENDOR_DEVICE_CLASS_FIXED, LOAD_OPTION_ACTIVE, false, u"Old Name",
       {0x1, 0x0}},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    fw.Variables().Remove(BootName(0), gEfiGlobalVariableGuid);
    OptionImage Option = Automatic(u"Old Name", DiskOf(M), Case.VendorFlags);
    Option.Attributes = Case.Attributes;
    if (!Case.AutoData) {
      Option.OptionalData.clear();
    }
    store.SetOption(1, Option);
    store.SetOrder(u"BootOrder", {0x1});
    ASSERT_EQ(RefreshBootOptions(), EFI_SUCCESS);
    auto After = Read(1);
    ASSERT_TRUE(After.has_value());
    EXPECT_EQ(After->Description, Case.After);
    EXPECT_EQ(After->VendorFlags, Case.VendorFlags);
    EXPECT_EQ(Order(), Case.Order);
  }
}

// A flagged option listed as BootNext is seen by the description renewal
// even when inactive: it is rewritten active, with the new description.
TEST_F(OptionRefreshTest, ARenewedOptionIsWrittenActive) {
  sim::Machine M(fw);
  InstallMarker();
  OptionImage Option = Automatic(u"Old Name", DiskOf(M), VENDOR_FLAG_BIT0 | VENDOR_DEVICE_CLASS_FIXED);
  Option.Attributes = 0;
  store.SetOption(1, Option);
  store.SetBootNext(0x1);
  ASSERT_EQ(RefreshBootOptions(), EFI_SUCCESS);
  auto After = Read(1);
  ASSERT_TRUE(After.has_value());
  EXPECT_EQ(After->Description, u"SIM SATA DISK ");
  EXPECT_EQ(After->Attributes, LOAD_OPTION_ACTIVE);
  EXPECT_FALSE(Exists(0));
}

// Flagged options that no device found describes: an active one comes back
// from a valid saved copy, an inactive one leaves BootOrder.
TEST_F(OptionRefreshTest, FlaggedOptionsNoDeviceDescribes) {
  sim::Machine M(fw);
  Bytes Corrupt = HardDrive(u"Saved", DiskOf(M)).Build();
  Corrupt.resize(6);  // the header alone
  OptionImage Copy = HardDrive(u"Saved", P("VenHw(5CEA02C9-4D07-69D3-269F-4496FBE096F2)"));
  struct {
    const char *Name;
    uint32_t VendorFlags;
    uint32_t Attributes;
    std::optional<Bytes> Saved;
    bool Restored;
    bool Listed;
  } Cases[] = {
      {"active, with a copy", VENDOR_FLAG_BIT0, LOAD_OPTION_ACTIVE, Copy.Build(), true, true},
      {"active, with a corrupt copy", VENDOR_FLAG_BIT0, LOAD_OPTION_ACTIVE, Corrupt, false, true},
      {"active, without a copy", VENDOR_FLAG_BIT0, LOAD_OPTION_ACTIVE, std::nullopt, false, true},
      {"inactive", VENDOR_FLAG_BIT0, 0, Copy.Build(), false, false},
      {"bit 1 keeps it", VENDOR_FLAG_BIT0 | VENDOR_FLAG_BIT1, 0, Copy.Build(), false, true},
      // It took a device over with this path: its copy comes back only when
      // the path's partition goes.
      {"bit 2 keeps it", VENDOR_FLAG_BIT0 | VENDOR_FLAG_TOOK_OVER_DEVICE, 0, Copy.Build(), false, true},
  };
  UINTN Count = 0;
  BootOptionEntry *New = EnumerateBootDevices(&Count);
  ASSERT_EQ(Count, 1u);
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    OptionImage Option = HardDrive(u"Flagged", P(kGoneStick), Case.VendorFlags);
    Option.Attributes = Case.Attributes;
    store.SetOption(3, Option);
    store.SetOrder(u"BootOrder", {0x3});
    fw.Variables().Remove(BackupName(3), gOqVariableGuid);
    if (Case.Saved) {
      store.Set(BackupName(3), gOqVariableGuid, *Case.Saved);
    }
    ReconcileAutoOptions(New, Count);
    EXPECT_EQ(store.Get(BootName(3)), Case.Restored ? *Case.Saved : Option.Build());
    EXPECT_EQ(Saved(3).has_value(), Case.Saved.has_value() && !Case.Restored);
    EXPECT_EQ(Order(), Case.Listed ? std::vector<uint16_t>{0x3} : std::vector<uint16_t>{});
  }
  FreeBootOptionEntries(New, Count);
}

// ---- Pool failures ---------------------------------------------------------------------

// A refresh that runs out of pool anywhere never costs an option that a
// complete refresh keeps, never makes a second option for a device, and
// leaks nothing.
TEST_F(OptionRefreshTest, AllocationFailuresLoseNoOptionAndMakeNoDuplicate) {
  std::unique_ptr<BootDeviceMachine> D;
  std::vector<uint16_t> Kept;  // what the refresh without failures keeps
  auto Setup = [&](sim::Firmware &Fw) {
    D = std::make_unique<BootDeviceMachine>(Fw);
    D->M.Esp->AddFile(kLoader, {0x4D, 0x5A});
    Store S{Fw};
    S.SetOption(0x10, HardDrive(u"Windows Boot Manager", OnEsp(D->M)));
    S.SetOption(0x11, Automatic(u"SanDisk Cruzer Blade 4C530001", D->Stick->Disk->Path(), VENDOR_DEVICE_CLASS_REMOVABLE));
    S.SetOption(0x12, Automatic(u"Gone Stick", P(kGoneStick), VENDOR_DEVICE_CLASS_REMOVABLE));
    S.SetOption(0x13, HardDrive(u"Gone OS", OnGonePartition()));
    S.SetOption(0x14, Automatic(u"Old Name", D->M.Disk->Path(), VENDOR_FLAG_BIT0 | VENDOR_DEVICE_CLASS_FIXED));
    S.SetOrder(u"BootOrder", {0x10, 0x11, 0x12, 0x13, 0x14});
    Fw.Handles().Add(gBootRefreshMarkerProtocolGuid, nullptr);
  };
  auto Operation = [&](sim::Firmware &) {
    RefreshBootOptions();
    ReleaseVendorBootPolicyState();
    D.reset();
  };
  // Every option listed after a run, with its description and path.
  auto Listing = [](sim::Firmware &Fw) {
    Store S{Fw};
    std::vector<std::pair<uint16_t, std::pair<std::u16string, Bytes>>> Out;
    for (uint16_t Number : S.Order().value_or(std::vector<uint16_t>{})) {
      BootOptionEntry Entry;
      if (!EFI_ERROR(LoadBootOptionByNumber(Number, &Entry))) {
        Out.push_back({Number, {Entry.Description, sim::PathBytes(Entry.FilePath)}});
        FreeBootOptionEntry(&Entry);
      }
    }
    return Out;
  };
  {
    sim::Firmware Clean;
    sim::BindLibrary(Clean);
    Setup(Clean);
    auto Outcome = Clean.RunBoot([&] { Operation(Clean); });
    (void)Outcome;
    for (const auto &Listed : Listing(Clean)) {
      if (Listed.first >= 0x10) {
        Kept.push_back(Listed.first);
      }
    }
    Clean.CheckLeaks();
  }
  sim::BindLibrary(fw);
  ASSERT_EQ(Kept, (std::vector<uint16_t>{0x10, 0x11, 0x14}));
  auto Check = [&](sim::Firmware &Fw, uint64_t Failed) {
    SCOPED_TRACE(Failed);
    auto Listed = Listing(Fw);
    for (uint16_t Number : Kept) {
      bool Found = false;
      for (const auto &Entry : Listed) {
        Found = Found || Entry.first == Number;
      }
      EXPECT_TRUE(Found) << "option " << Number << " lost";
    }
    for (size_t A = 0; A < Listed.size(); A++) {
      for (size_t B = A + 1; B < Listed.size(); B++) {
        EXPECT_FALSE(Listed[A].second == Listed[B].second) << "options " << Listed[A].first << " and "
                                                           << Listed[B].first << " are the same";
      }
    }
  };
  auto Result = sim::SweepAllocationFailures(Setup, Operation, Check);
  EXPECT_GT(Result.Allocations, 100u);
}

// A hard-drive option stands for its disk once it took the disk's option
// over: a refresh that runs out of pool while it merges, or while it reads
// the merged option back, never makes a further option for the disk nor
// loses the hard-drive option.
TEST_F(OptionRefreshTest, AllocationFailuresMakeNoOptionForATakenDisk) {
  for (bool Merged : {false, true}) {
    SCOPED_TRACE(Merged ? "merged before" : "merged now");
    std::unique_ptr<sim::Machine> M;
    auto Setup = [&](sim::Firmware &Fw) {
      M = std::make_unique<sim::Machine>(Fw);
      M->Esp->AddFile(kLoader, {0x4D, 0x5A});
      Store S{Fw};
      OptionImage Disk = Automatic(u"SIM SATA DISK ", DiskOf(*M), VENDOR_DEVICE_CLASS_FIXED);
      if (Merged) {
        S.SetOption(0, HardDrive(u"Windows Boot Manager", OnEsp(*M), VENDOR_FLAG_TOOK_OVER_DEVICE));
        S.Set(BackupName(0), gOqVariableGuid, Disk.Build());
        S.SetOrder(u"BootOrder", {0x0});
      } else {
        S.SetOption(0, HardDrive(u"Windows Boot Manager", OnEsp(*M)));
        S.SetOption(1, Disk);
        S.SetOrder(u"BootOrder", {0x0, 0x1});
      }
      Fw.Handles().Add(gBootRefreshMarkerProtocolGuid, nullptr);
    };
    auto Operation = [&](sim::Firmware &) {
      RefreshBootOptions();
      ReleaseVendorBootPolicyState();
      M.reset();
    };
    auto Check = [&](sim::Firmware &Fw, uint64_t Failed) {
      SCOPED_TRACE(Failed);
      Store S{Fw};
      std::vector<uint16_t> Order = S.Order().value_or(std::vector<uint16_t>{});
      EXPECT_FALSE(Order.empty() || Order[0] != 0x0);
      EXPECT_TRUE(S.Get(BootName(0)).has_value());
      EXPECT_FALSE(S.Get(BootName(Merged ? 1 : 2)).has_value());
    };
    sim::SweepAllocationFailures(Setup, Operation, Check);
  }
}

}  // namespace
