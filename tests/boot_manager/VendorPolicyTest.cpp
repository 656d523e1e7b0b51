// The vendor-order scans (IsBbsIndexEnabled, the remote boots), the device
// presence checks and the protected descriptions, on the simulated firmware.
#include <memory>

#include "BdsHookTableStandIn.h"
#include "BootExecutionStandIn.h"
#include "BootPolicySimTest.h"
#include "Protocol/LoadFile.h"
#include "Protocol/SimpleFileSystem.h"
#include "enumeration/ProtectedDescription.h"
#include "policy/BootPermission.h"
#include "policy/OptionByNumber.h"
#include "policy/VendorBootVariables.h"
#include "remote_boot/DevicePresence.h"
#include "remote_boot/RemoteBoot.h"

using namespace oqtest;

namespace {

// Stores boot options and vendor order records in a simulated variable store, calls the boot
// policy code, and compares its answers or the option numbers it tried to boot with the expected
// ones. Boot attempts go to a recorder that the fixture hooks in through gBootRoutineStandIn, and
// BootedNumbers reduces its entries to a list of numbers. Several tests turn on whether the code
// reads a record again or answers from a copy, so the order of the store changes and the calls
// matter. The presence tests install handles instead and match option paths against them.
constexpr const char *kPxe = "PciRoot(0x0)/Pci(0x19,0x0)/MAC(001122334455,0x1)/IPv4(0.0.0.0)";
constexpr const char *kDiskFile = "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)/\\EFI\\BOOT\\BOOTX64.EFI";

OptionImage StoredOption(std::string_view Path, Bytes OptionalData = {}) {
  OptionImage Image;
  Image.FilePath = P(Path);
  Image.OptionalData = std::move(OptionalData);
  return Image;
}

// Low byte first, as the optional data of a legacy option holds its BBS index: 21 becomes {0x15,
// 0x00}.
Bytes Index(uint16_t BbsIndex) { return {(uint8_t)BbsIndex, (uint8_t)(BbsIndex >> 8)}; }

class VendorPolicyTest : public BootPolicyTest {
 protected:
  // The global points into this fixture, so the destructor has to clear it before the Booted
  // member is destroyed; otherwise a later boot would reach a dead recorder.
  VendorPolicyTest() { gBootRoutineStandIn = &Booted; }
  ~VendorPolicyTest() override { gBootRoutineStandIn = nullptr; }

  std::vector<UINTN> BootedNumbers() const {
    std::vector<UINTN> Out;
    for (const auto &Boot : Booted.Boots) {
      Out.push_back(Boot.OptionNumber);
    }
    return Out;
  }

  BootRoutineStandIn Booted;
};

// ---- IsBbsIndexEnabled and LoadBootOptionByNumber ----------------------------------

TEST_F(VendorPolicyTest, BbsIndexEnabledFollowsTheLegacyOrder) {
  store.SetOption(0x0010, StoredOption(BbsPath("HD"), Index(3)));
  store.SetOption(0x0011, StoredOption(BbsPath("HD"), Index(4)));
  store.SetOption(0x000A, StoredOption(BbsPath("CDROM"), Index(5)));  // Boot000A: upper-case digits
  // The second list names the options stored as disabled. Index 4 belongs to Boot0011, which is in
  // it, so only that index is expected to read as 0.
  SetLegacyOrder(OrderRecord({0x0010, 0x0011, 0x000A, 0x0030}, {0x0011}));
  EXPECT_EQ(IsBbsIndexEnabled(3), 1);
  EXPECT_EQ(IsBbsIndexEnabled(4), 0);
  EXPECT_EQ(IsBbsIndexEnabled(5), 1);
  EXPECT_EQ(IsBbsIndexEnabled(9), 1);  // no option for it; Boot0030 does not exist
}

TEST_F(VendorPolicyTest, BbsIndexEnabledKeepsItsOwnCopyAndRetriesWhileMissing) {
  store.SetOption(0x0011, StoredOption(BbsPath("HD"), Index(4)));
  RemoveVendor(u"OQ_LegacyBootOrder");
  // With no legacy order stored the answer is 1, and that answer must not stick: the next call has
  // to look for the record again.
  EXPECT_EQ(IsBbsIndexEnabled(4), 1);
  SetLegacyOrder(OrderRecord({0x0011}, {0x0011}));
  EXPECT_EQ(IsBbsIndexEnabled(4), 0);  // read now that it exists
  // The new record enables Boot0011, and the forced load refreshes the shared records. An answer
  // of 0 after that can only come from the copy taken by the previous successful read.
  SetLegacyOrder(OrderRecord({0x0011}));
  EXPECT_TRUE(LoadVendorBootVariables(TRUE));
  EXPECT_EQ(IsBbsIndexEnabled(4), 0);  // its copy is never refreshed
}

TEST_F(VendorPolicyTest, LoadBootOptionByNumber) {
  store.SetOption(0x00AB, StoredOption(kPxe));
  BootOptionEntry Entry;
  // An assertion rather than an expectation, because the entry is read and freed right after and
  // holds nothing usable if the load failed.
  ASSERT_EQ(LoadBootOptionByNumber(0x00AB, &Entry), EFI_SUCCESS);
  EXPECT_EQ(Entry.OptionNumber, 0x00ABu);
  FreeBootOptionEntry(&Entry);
  EXPECT_EQ(LoadBootOptionByNumber(0x00AC, &Entry), EFI_NOT_FOUND);
}

// ---- Remote boots ----------------------------------------------------------------

TEST_F(VendorPolicyTest, NetworkRemoteBootTakesNetworkOptionsInVendorOrder) {
  store.SetOption(0x0001, StoredOption(kDiskFile));
  store.SetOption(0x0002, StoredOption(kPxe));
  store.SetOption(0x0004, StoredOption(kPxe));
  store.SetOption(0x0010, StoredOption(BbsPath("Network"), Index(21)));
  store.SetOption(0x0011, StoredOption(BbsPath("HD"), Index(1)));
  // Boot0003 is listed but does not exist: skipped.
  SetUefiOrder(OrderRecord({0x0004, 0x0001, 0x0003, 0x0002}));
  // The UEFI list is worked through first, then the legacy one. From 4, 1, 3, 2 the disk option 1
  // and the absent 3 drop out, leaving 4 and 2; from 0x11, 0x10 the HD entry drops out, leaving
  // 0x10.
  SetLegacyOrder(OrderRecord({0x0011, 0x0010}));
  BootFirstNetworkOption();
  EXPECT_EQ(BootedNumbers(), (std::vector<UINTN>{0x0004, 0x0002, 0x0010}));
  // The screen is cleared before each UEFI and each legacy network boot.
  ASSERT_EQ(Booted.Boots.size(), 3u);
  EXPECT_EQ(Booted.Boots[0].ClearsBefore, 1u);
  EXPECT_EQ(Booted.Boots[1].ClearsBefore, 2u);
  EXPECT_EQ(Booted.Boots[2].ClearsBefore, 3u);
}

TEST_F(VendorPolicyTest, RemoteBootsHonourTheListSwitchesAndReloadTheVariables) {
  store.SetOption(0x0002, StoredOption(kPxe));
  store.SetOption(0x0010, StoredOption(BbsPath("Network"), Index(21)));
  SetUefiOrder(OrderRecord({0x0002}));
  SetLegacyOrder(OrderRecord({0x0010}));
  Option Any(0x0002, kPxe);
  // Filling the cache first gives the test its point: a remote boot that relied on the cached
  // record would still find the UEFI list on and boot 0x0002.
  ASSERT_TRUE(IsBootOptionAllowed(Any.Get()));  // the cache is filled now

  // Setup switched the UEFI list off during this boot.
  SetUefiOrder(OrderRecord({0x0002}, {}, 0));
  BootFirstNetworkOption();
  EXPECT_EQ(BootedNumbers(), (std::vector<UINTN>{0x0010}));

  // Without OQ_BootOptions nothing boots.
  Booted.Boots.clear();
  RemoveVendor(u"OQ_BootOptions");
  BootFirstNetworkOption();
  BootFirstFixedDiskOption();
  EXPECT_TRUE(Booted.Boots.empty());
}

TEST_F(VendorPolicyTest, ScanSurvivesABootThatReloadsTheVariables) {
  store.SetOption(0x0002, StoredOption(kPxe));
  store.SetOption(0x0003, StoredOption(kPxe));
  SetUefiOrder(OrderRecord({0x0002, 0x0003}));
  // The started image calls back into a remote boot of its own, which drops
  // and re-reads the cached records the outer scan was walking.
  int Depth = 0;
  // The nested scan's boot runs this callback too, so Depth lets only the first call change the
  // order and recurse; without it the nesting would not end.
  Booted.During = [&](BootOptionEntry *) {
    if (Depth++ == 0) {
      SetUefiOrder(OrderRecord({0x0003}));
      BootFirstNetworkOption();
    }
  };
  BootFirstNetworkOption();
  // Outer 2, nested 3 from the replaced record, then outer 3 from the order it began with. An
  // outer scan continuing at position 1 of the new one-entry record would find nothing there, and
  // the last 3 would be missing.
  EXPECT_EQ(BootedNumbers(), (std::vector<UINTN>{0x0002, 0x0003, 0x0003}));
}

// Both the index range and the device type decide. At the low indexes HD is taken at 1 and 8 but
// CDROM at 2 is not, while in the add-in range CDROM at 21 is taken and Network at 28 is not.
TEST_F(VendorPolicyTest, FixedDiskRemoteBootTakesLegacyDisksByIndexRange) {
  struct {
    const char *Name;
    const char *Type;
    uint16_t BbsIndex;
    bool Booted;
  } Cases[] = {
      {"on-board hard disk", "HD", 1, true},
      {"on-board hard disk at 8", "HD", 8, true},
      {"on-board optical drive", "CDROM", 2, false},
      {"USB disk", "HD", 18, false},
      {"index between the ranges", "HD", 17, false},
      {"add-in device", "CDROM", 21, true},
      {"add-in network device", "Network", 28, false},
      {"past the add-in range", "HD", 29, false},
  };
  for (auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // Each case reuses Boot0010 and the same recorder, so boots left from the previous case would
    // spoil the count.
    Booted.Boots.clear();
    store.SetOption(0x0010, StoredOption(BbsPath(Case.Type), Index(Case.BbsIndex)));
    SetLegacyOrder(OrderRecord({0x0010}));
    BootFirstFixedDiskOption();
    EXPECT_EQ(Booted.Boots.size(), Case.Booted ? 1u : 0u);
  }
}

// ---- Device presence ----------------------------------------------------------------

class DevicePresenceTest : public VendorPolicyTest {
 protected:
  // Creates a new handle, which the null Handle asks for, carrying the given protocols plus a
  // device path. The installed interface is a raw pointer to the path bytes, so Paths keeps them
  // alive as long as the fixture.
  EFI_HANDLE AddHandle(std::string_view Path, std::vector<std::pair<const EFI_GUID *, VOID *>> Protocols) {
    Paths.push_back(std::make_unique<PathBytes>(P(Path)));
    Protocols.insert(Protocols.begin(), {&gEfiDevicePathProtocolGuid, Paths.back()->data()});
    EFI_HANDLE Handle = nullptr;
    EXPECT_EQ(fw.Handles().InstallMultiple(&Handle, Protocols), EFI_SUCCESS);
    return Handle;
  }

  std::vector<std::unique_ptr<PathBytes>> Paths;
  // The interfaces stay zeroed because the checks need only their presence and, for BlockIo, the
  // address.
  EFI_BLOCK_IO_PROTOCOL BlockIo{};
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL FileSystem{};
  EFI_LOAD_FILE_PROTOCOL LoadFile{};
};

TEST_F(DevicePresenceTest, OptionPathBeginsWithTheDevicePath) {
  AddHandle(kSataDisk, {{&gEfiBlockIoProtocolGuid, &BlockIo}});
  AddHandle("PciRoot(0x0)/Pci(0x1D,0x0)/VenHw(4F510000-0000-4000-8000-000000000001)",
            {{&gEfiSimpleFileSystemProtocolGuid, &FileSystem}});
  // A file system on a block device counts as a block device only.
  AddHandle("PciRoot(0x0)/Pci(0x1E,0x0)", {{&gEfiSimpleFileSystemProtocolGuid, &FileSystem},
                                          {&gEfiBlockIoProtocolGuid, &BlockIo}});
  AddHandle("PciRoot(0x0)/Pci(0x19,0x0)/MAC(001122334455,0x1)", {{&gEfiLoadFileProtocolGuid, &LoadFile}});

  Option OnDisk(1, kDiskFile);
  EFI_BLOCK_IO_PROTOCOL *Found = nullptr;
  EXPECT_TRUE(OptionOnBlockIoDevice(OnDisk.Get(), &Found));
  EXPECT_EQ(Found, &BlockIo);
  EXPECT_FALSE(OptionOnFileSystemDevice(OnDisk.Get()));

  // Differs from the installed disk in the port number alone, so a match on the leading nodes is
  // not enough: the whole device path must be a prefix of the option's path.
  Option OtherPort(1, "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x1,0xFFFF,0x0)/\\x.efi");
  EXPECT_FALSE(OptionOnBlockIoDevice(OtherPort.Get(), nullptr));

  Option OnVendorFs(1, "PciRoot(0x0)/Pci(0x1D,0x0)/VenHw(4F510000-0000-4000-8000-000000000001)/\\a.efi");
  EXPECT_TRUE(OptionOnFileSystemDevice(OnVendorFs.Get()));
  Option OnBlockFs(1, "PciRoot(0x0)/Pci(0x1E,0x0)/\\a.efi");
  EXPECT_FALSE(OptionOnFileSystemDevice(OnBlockFs.Get()));
  EXPECT_TRUE(OptionOnBlockIoDevice(OnBlockFs.Get(), nullptr));

  // The option's path has an IPv4 node behind the MAC node where the handle's path ends, and still
  // counts as being on that device.
  Option Pxe(1, kPxe);
  EXPECT_TRUE(OptionOnLoadFileDevice(Pxe.Get()));
  EXPECT_FALSE(OptionOnLoadFileDevice(OnDisk.Get()));
  EXPECT_FALSE(OptionOnBlockIoDevice(nullptr, nullptr));
}

// ---- Protected descriptions ------------------------------------------------------------

TEST_F(VendorPolicyTest, ProtectedDescriptions) {
  Option Windows(1, kDiskFile);
  Windows.Description = u"Windows Boot Manager";
  EXPECT_FALSE(IsProtectedDescription(Windows.Get()));  // no hook table yet

  sim::BdsHookTableStandIn Bds(fw);
  EXPECT_FALSE(IsProtectedDescription(Windows.Get()));  // table without a list
  Bds.SetProtectedDescriptions({u"Windows Boot Manager", u"Recovery"});
  EXPECT_TRUE(IsProtectedDescription(Windows.Get()));
  Option OtherCase(1, kDiskFile);
  OtherCase.Description = u"windows boot manager";
  EXPECT_FALSE(IsProtectedDescription(OtherCase.Get()));
  // The description is in the list, but a BBS option is not protected by it.
  Option Legacy(0x10, BbsPath("HD"));
  Legacy.Description = u"Recovery";
  EXPECT_FALSE(IsProtectedDescription(Legacy.Get()));
  EXPECT_FALSE(IsProtectedDescription(nullptr));
  // Emptying the list after a positive answer shows that the list is consulted on each call and no
  // earlier result is kept.
  Bds.SetProtectedDescriptions({});
  EXPECT_FALSE(IsProtectedDescription(Windows.Get()));
}

}  // namespace
