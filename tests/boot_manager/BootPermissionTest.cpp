// The boot permission check and its option tests, against the vendor
// variables in the simulated variable store.
#include <functional>

#include "BootPolicySimTest.h"
#include "policy/BootPermission.h"
#include "policy/VendorBootVariables.h"

using namespace oqtest;

namespace {

// Checks which boot options the policy lets through, given two vendor order lists, the global
// switches and the flags of the entry itself. The tests write records into the simulated variable
// store, build an Option from a text path and ask IsBootOptionAllowed or one of the narrower
// option tests. The order lists and switches reach the check through a cached copy, so a test that
// changes the store after a check must release the state or force a reload before the change
// counts. The network switch is the exception and is read from the store at each call.
constexpr const char *kDiskFile = "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)/\\EFI\\BOOT\\BOOTX64.EFI";
constexpr const char *kUsbDisk = "PciRoot(0x0)/Pci(0x14,0x0)/USB(0x2,0x0)/HD(1,MBR,0x1,0x800,0x1000)";
constexpr const char *kUsbClassDisk = "UsbClass(0xFFFF,0xFFFF,0x8,0x6,0x50)";
constexpr const char *kUsbNic = "PciRoot(0x0)/Pci(0x14,0x0)/USB(0x3,0x0)/MAC(001122334455,0x1)/IPv4(0.0.0.0)";
constexpr const char *kOptical = "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x1,0xFFFF,0x0)/CDROM(0x0,0x10,0x100)";
constexpr UINT32 kRemovable = VENDOR_DEVICE_CLASS_REMOVABLE;
constexpr UINT32 kFixed = VENDOR_DEVICE_CLASS_FIXED;

class BootPermissionTest : public BootPolicyTest {};

// One row: Environment changes the preset variables, then Entry is judged against the result.
// Entry is built together with the table, before any variable of its row is written, so it cannot
// depend on them.
struct PermissionCase {
  const char *Name;
  std::function<void(BootPermissionTest &)> Environment;
  Option Entry;
  bool Allowed;
};

TEST_F(BootPermissionTest, Table) {
  auto Same = [](BootPermissionTest &) {};
  // The application category lifts only the list-wide switch. With ClassEnabled 0 or the UEFI
  // order missing such an entry is still allowed, but OptionEnabled 0 or bit 27 refuses it like
  // any other.
  const UINT32 App = LOAD_OPTION_ACTIVE | LOAD_OPTION_CATEGORY_APP;
  // The legacy rows depend on the BBS index as well as on the path. With USB boot off, index 18 is
  // refused and 17 allowed, while index 20 on a network device is allowed. The row with number
  // 0x0011 and a disk path shows that a UEFI entry is looked up in the UEFI list alone, since that
  // number is disabled only in the legacy one.
  PermissionCase Cases[] = {
      {"listed and enabled", Same, Option(0x0001, kDiskFile), true},
      {"not listed at all", Same, Option(0x0007, kDiskFile), true},
      {"unassigned number", Same, Option(OPTION_NUMBER_UNASSIGNED, kDiskFile), true},
      {"listed with OptionEnabled 0", Same, Option(0x0002, kDiskFile), false},
      {"UEFI list switched off",
       [](BootPermissionTest &T) { T.SetUefiOrder(OrderRecord({0x0001}, {}, 0)); }, Option(0x0001, kDiskFile), false},
      {"UEFI list off, application category",
       [](BootPermissionTest &T) { T.SetUefiOrder(OrderRecord({0x0001}, {}, 0)); }, Option(0x0001, kDiskFile, App),
       true},
      {"application category still needs its option enabled", Same, Option(0x0002, kDiskFile, App), false},
      {"OQ_UefiBootOrder missing", [](BootPermissionTest &T) { T.RemoveVendor(u"OQ_UefiBootOrder"); },
       Option(0x0001, kDiskFile), false},
      {"OQ_UefiBootOrder missing, application category",
       [](BootPermissionTest &T) { T.RemoveVendor(u"OQ_UefiBootOrder"); }, Option(0x0001, kDiskFile, App), true},
      {"OQ_BootOptions missing refuses even a listed option",
       [](BootPermissionTest &T) { T.RemoveVendor(u"OQ_BootOptions"); }, Option(0x0001, kDiskFile), false},
      {"legacy option listed and enabled", Same, Option(0x0010, BbsPath("HD")).BbsIndex(1), true},
      {"legacy option with OptionEnabled 0", Same, Option(0x0011, BbsPath("HD")).BbsIndex(2), false},
      {"legacy list switched off",
       [](BootPermissionTest &T) { T.SetLegacyOrder(OrderRecord({0x0010}, {}, 0)); },
       Option(0x0010, BbsPath("HD")).BbsIndex(1), false},
      {"legacy list off does not touch UEFI options",
       [](BootPermissionTest &T) { T.SetLegacyOrder(OrderRecord({0x0010}, {}, 0)); }, Option(0x0001, kDiskFile),
       true},
      {"UEFI option number disabled only in the legacy list", Same, Option(0x0011, kDiskFile), true},
      {"USB disk, USB boot on", Same, Option(0x0005, kUsbDisk), true},
      {"USB disk, USB boot off", [](BootPermissionTest &T) { T.SetSwitches({.UsbBoot = 0}); },
       Option(0x0005, kUsbDisk), false},
      {"USB class node, USB boot off", [](BootPermissionTest &T) { T.SetSwitches({.UsbBoot = 0}); },
       Option(0x0005, kUsbClassDisk), false},
      {"USB network adapter, USB boot off", [](BootPermissionTest &T) { T.SetSwitches({.UsbBoot = 0}); },
       Option(0x0005, kUsbNic), true},
      {"legacy BBS index 18, USB boot off", [](BootPermissionTest &T) { T.SetSwitches({.UsbBoot = 0}); },
       Option(0x0012, BbsPath("USB")).BbsIndex(18), false},
      {"legacy BBS index 17 is not USB", [](BootPermissionTest &T) { T.SetSwitches({.UsbBoot = 0}); },
       Option(0x0012, BbsPath("USB")).BbsIndex(17), true},
      {"legacy BBS index 20, network device, USB boot off",
       [](BootPermissionTest &T) { T.SetSwitches({.UsbBoot = 0}); },
       Option(0x0012, BbsPath("Network")).BbsIndex(20), true},
      {"removable, removable-media boot off",
       [](BootPermissionTest &T) { T.SetSwitches({.RemovableMediaBoot = 0}); },
       Option(0x0006, kOptical, LOAD_OPTION_ACTIVE, kRemovable), false},
      {"removable, removable-media boot on", Same, Option(0x0006, kOptical, LOAD_OPTION_ACTIVE, kRemovable), true},
      {"fixed disk, removable-media boot off",
       [](BootPermissionTest &T) { T.SetSwitches({.RemovableMediaBoot = 0}); },
       Option(0x0006, kDiskFile, LOAD_OPTION_ACTIVE, kFixed), true},
      {"removable USB disk falls under the USB switch",
       [](BootPermissionTest &T) { T.SetSwitches({.RemovableMediaBoot = 0}); },
       Option(0x0005, kUsbDisk, LOAD_OPTION_ACTIVE, kRemovable), true},
      {"bit 27 with every switch on", Same,
       Option(0x0001, kDiskFile, LOAD_OPTION_ACTIVE, VENDOR_FLAG_BOOT_REFUSED), false},
      {"bit 27 on an application", Same, Option(0x0001, kDiskFile, App, VENDOR_FLAG_BOOT_REFUSED), false},
  };
  for (auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // Numbers 0x0005, 0x0006, 0x0007 and 0x0012 are in neither list. An unlisted number is not
    // refused by the lists, so the rows using 0x0005, 0x0006 and 0x0012 turn on the global
    // switches alone.
    SetUefiOrder(OrderRecord({0x0001, 0x0002, 0x0003}, {0x0002}));
    SetLegacyOrder(OrderRecord({0x0010, 0x0011}, {0x0011}));
    SetSwitches({});
    // Has to follow the three preset writes, which would otherwise overwrite the change the row
    // makes. It replaces whole records: SetSwitches({.UsbBoot = 0}) leaves the other two switches
    // at 1.
    Case.Environment(*this);
    ReleaseVendorBootPolicyState();  // each case reads the store afresh
    EXPECT_EQ(IsBootOptionAllowed(Case.Entry.Get()), Case.Allowed);
  }
  // A null option is refused here, while the option tests further down answer false for null,
  // meaning that the property does not hold.
  EXPECT_FALSE(IsBootOptionAllowed(nullptr));
}

TEST_F(BootPermissionTest, Bit27CountsOnlyWithTheSignature) {
  Option Entry(0x0001, kDiskFile, LOAD_OPTION_ACTIVE, VENDOR_FLAG_BOOT_REFUSED);
  // The Option constructor sets the signature, so it is cleared afterwards. Bit 27 stays set but
  // is now ignored, and 0x0001 is listed and enabled, so nothing else refuses it.
  Entry.Entry.Signature = 0;
  EXPECT_TRUE(IsBootOptionAllowed(Entry.Get()));
}

TEST_F(BootPermissionTest, OptionTests) {
  EXPECT_FALSE(IsUsbOption(nullptr));
  EXPECT_FALSE(IsRemovableNonUsbOption(nullptr));
  EXPECT_FALSE(IsDisabledInVendorOrder(nullptr));
  Option UsbNic(0x0005, kUsbNic, LOAD_OPTION_ACTIVE, kRemovable);
  // The adapter counts as a USB option even though the permission check lets it boot with the USB
  // switch off; the exemption for network devices is not part of IsUsbOption.
  EXPECT_TRUE(IsUsbOption(UsbNic.Get()));
  EXPECT_FALSE(IsRemovableNonUsbOption(UsbNic.Get()));
  // A removable network option is not a removable-media one.
  Option Pxe(0x0005, "PciRoot(0x0)/Pci(0x19,0x0)/MAC(001122334455,0x1)/IPv4(0.0.0.0)", LOAD_OPTION_ACTIVE,
             kRemovable);
  EXPECT_FALSE(IsRemovableNonUsbOption(Pxe.Get()));
  // BbsIndex stores the index as two bytes, low byte first, so 21 becomes 0x15, 0x00. It returns a
  // reference to the temporary, which makes LegacyNic a copy.
  Option LegacyNic = Option(0x0005, BbsPath("Network"), LOAD_OPTION_ACTIVE, kRemovable).BbsIndex(21);
  EXPECT_FALSE(IsRemovableNonUsbOption(LegacyNic.Get()));
  // A legacy option without its index is not a USB option.
  Option NoIndex(0x0005, BbsPath("USB"));
  EXPECT_FALSE(IsUsbOption(NoIndex.Get()));
}

TEST_F(BootPermissionTest, VariablesAreReadOncePerImage) {
  Option Disk(0x0001, kDiskFile);
  // This first check also loads the cached copy; the fixture has only written the store so far.
  EXPECT_TRUE(IsBootOptionAllowed(Disk.Get()));
  // Setup switching the list off later in the boot is not seen by the
  // cached copy...
  SetUefiOrder(OrderRecord({0x0001}, {}, 0));
  EXPECT_TRUE(IsBootOptionAllowed(Disk.Get()));
  // ... until a reload, which the remote boots ask for.
  EXPECT_TRUE(LoadVendorBootVariables(TRUE));
  EXPECT_FALSE(IsBootOptionAllowed(Disk.Get()));
}

TEST_F(BootPermissionTest, FailedLoadIsRetriedAndReleasesWhatWasRead) {
  RemoveVendor(u"OQ_BootOptions");
  // One missing variable is enough to fail the load, although both order lists are present.
  EXPECT_FALSE(LoadVendorBootVariables(FALSE));
  SetSwitches({});
  // FALSE does not force a reload, so success here shows that the earlier failure was not
  // remembered as the result.
  EXPECT_TRUE(LoadVendorBootVariables(FALSE));
}

TEST_F(BootPermissionTest, ShortAndOverfullRecordsAreNotReadPastTheirBytes) {
  // OQ_UefiBootOrder cut inside its option numbers: ClassEnabled is absent,
  // so the list counts as switched off.
  Bytes Cut = RecordBytes(OrderRecord({0x0001, 0x0002}));
  Cut.resize(31);
  SetVendor(u"OQ_UefiBootOrder", Cut);
  Option Disk(0x0001, kDiskFile);
  EXPECT_FALSE(IsBootOptionAllowed(Disk.Get()));

  // Count far above 25: the 25 stored entries are read, no more.
  VendorBootOrder Overfull = OrderRecord({0x0001}, {});
  Overfull.Count = 0xFFFF;
  // Index 24 is the last of the 25 slots. A reader that stopped earlier would miss 0x0009 and take
  // it for an unlisted, hence not disabled, option.
  Overfull.OptionNumbers[24] = 0x0009;
  Overfull.OptionEnabled[24] = 0;
  SetUefiOrder(Overfull);
  // The check above cached the cut record, so only a forced reload brings in the new one.
  ASSERT_TRUE(LoadVendorBootVariables(TRUE));
  Option Last(0x0009, kDiskFile);
  EXPECT_TRUE(IsDisabledInVendorOrder(Last.Get()));

  // OQ_BootOptions of two bytes: the USB switch is absent, so it is off.
  SetVendor(u"OQ_BootOptions", {1, 0});
  // Lists 0x0005 as enabled with the list switched on, so the refusal below can come only from the
  // USB switch, whose byte sits at offset 5 of the record.
  SetUefiOrder(OrderRecord({0x0005}));
  ASSERT_TRUE(LoadVendorBootVariables(TRUE));
  Option Usb(0x0005, kUsbDisk);
  EXPECT_FALSE(IsBootOptionAllowed(Usb.Get()));
}

// Nothing is released or reloaded between the cases, so a cached answer would carry over from one
// row to the next. The switch is the first byte and must equal 1: a one-byte record is enough, and
// 2 counts as off.
TEST_F(BootPermissionTest, NetworkBootSwitchIsReadAfresh) {
  struct {
    const char *Name;
    Bytes Data;
    bool Enabled;
  } Cases[] = {
      {"1", {1, 0, 0, 0, 0, 0}, true},
      {"2 is not enabled", {2, 0, 0, 0, 0, 0}, false},
      {"one byte", {1}, true},
      {"missing", {}, false},
  };
  for (auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // Empty data marks the row in which the variable does not exist.
    if (Case.Data.empty()) {
      RemoveVendor(u"OQ_BootOptions");
    } else {
      SetVendor(u"OQ_BootOptions", Case.Data);
    }
    EXPECT_EQ(IsNetworkBootEnabled(), Case.Enabled);
  }
}

}  // namespace
