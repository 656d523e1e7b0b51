// RefreshLegacyBootOptions on the simulated legacy BIOS: options made for new
// BBS entries, kept, renumbered, renamed and deleted, with BootOrder, the
// Boot#### variables and OQ_LegacyBootOrder in step.
#include <functional>
#include <set>
#include <string>

#include "LegacyMachine.h"
#include "Sweep.h"

using namespace oqtest;

namespace {

// This file lies on the disk at SATA port 0, which legacy options below use too. Sharing hardware
// with a BBS entry must not make a UEFI option count as a legacy one.
constexpr const char *kUefiFile = "PciRoot(0x0)/Pci(0x17,0x0)/Sata(0x0,0xFFFF,0x0)/\\EFI\\BOOT\\BOOTX64.EFI";

OptionImage UefiImage() {
  OptionImage Image;
  Image.Description = u"UEFI disk";
  Image.FilePath = P(kUefiFile);
  return Image;
}

// Keeps the order of the list, so comparing the result checks the sequence as well as the set of
// numbers.
std::vector<uint16_t> NumbersOf(const std::vector<StoredOption> &Options) {
  std::vector<uint16_t> Out;
  for (const auto &Option : Options) {
    Out.push_back(Option.Number);
  }
  return Out;
}

class LegacyRefreshTest : public LegacyMachineTest {
 protected:
  // Names of the variables written (or deleted) by one refresh.
  std::vector<std::u16string> Refresh(EFI_STATUS Expected = EFI_SUCCESS) {
    // The position in the write log is taken before the call, so writes made while the test set up
    // its variables are left out of the result.
    size_t From = store.Writes();
    EXPECT_EQ(RefreshLegacyBootOptions(), Expected);
    return store.WrittenSince(From);
  }
  static bool Wrote(const std::vector<std::u16string> &Names, const std::u16string &Name) {
    return std::find(Names.begin(), Names.end(), Name) != Names.end();
  }
  static size_t OptionWrites(const std::vector<std::u16string> &Names) {
    size_t Count = 0;
    for (const auto &Name : Names) {
      // The comparison adds 0 or 1. Boot0010 has eight characters and counts; BootOrder has nine
      // and the backup name Boot0000004B has twelve, so neither does. Deletions are in the log too
      // and count like writes.
      Count += Name.size() == 8 && Name.rfind(u"Boot", 0) == 0;
    }
    return Count;
  }
};

// Seven entries give four options. Entries 3 and 4 are passed over for their priority, and entry 5
// because port 7 has no disk to build a path to.
TEST_F(LegacyRefreshTest, CreatesAnOptionForEachBootableEntryAndKeepsThemNextTime) {
  M.AddSataDisk(0);
  M.AddSataDisk(1);
  M.SetSataEntry(1, BBS_HARDDISK, 0, "SATA0 DISK", 0);  // a boot position
  M.SetSataEntry(2, BBS_HARDDISK, 1, "SATA1 DISK");     // unprioritized
  M.SetSataEntry(3, BBS_HARDDISK, 1, "LOWEST", BBS_LOWEST_PRIORITY);
  M.SetSataEntry(4, BBS_HARDDISK, 1, "NOT THIS", BBS_DO_NOT_BOOT_FROM);
  M.SetSataEntry(5, BBS_HARDDISK, 7, "NO DISK ON PORT 7");
  M.SetEntry(18, BBS_HARDDISK, kUsbSlot, "USB KEY");
  M.SetEntry(24, BBS_EMBED_NETWORK, kNicSlot, "PXE");
  // Number 0 is taken and listed first, so the new options must get the next free numbers, 1 to 4,
  // and follow it in BootOrder.
  store.SetOption(0, UefiImage());
  store.SetOrder(u"BootOrder", {0});

  auto First = Refresh();
  auto Options = Listed();
  ASSERT_EQ(NumbersOf(Options), (std::vector<uint16_t>{0, 1, 2, 3, 4}));
  struct Expect {
    std::u16string Description;
    uint16_t BbsIndex;
    std::string Path;
    UINT32 VendorFlags;
  };
  // In the order of the BBS indexes, which is also the order in which the numbers are given out.
  const Expect Expected[] = {
      {u"SATA0 DISK", 1, DiskOptionText("SATA0 DISK", 0), VENDOR_DEVICE_CLASS_FIXED},
      {u"SATA1 DISK", 2, DiskOptionText("SATA1 DISK", 1), VENDOR_DEVICE_CLASS_FIXED},
      {u"USB KEY", 18, BbsNodeText("HD", "USB KEY") + "/" + kUsbControllerText + "/USB(0xFF,0xFF)",
       VENDOR_DEVICE_CLASS_FIXED},
      {u"PXE", 24, NetworkOptionText("PXE"), VENDOR_DEVICE_CLASS_FIXED},
  };
  for (size_t Index = 0; Index < 4; Index++) {
    SCOPED_TRACE(Index);
    // Options[0] is the UEFI option, hence the shift by one.
    EXPECT_EQ(Options[Index + 1].Description, Expected[Index].Description);
    EXPECT_EQ(Options[Index + 1].BbsIndex(), Expected[Index].BbsIndex);
    EXPECT_EQ(Options[Index + 1].Path, P(Expected[Index].Path));
    EXPECT_EQ(Options[Index + 1].VendorFlags, Expected[Index].VendorFlags);
  }
  EXPECT_TRUE(Wrote(First, u"BootOrder"));

  // Nothing changed: the next refresh writes no option, but rewrites
  // BootOrder all the same.
  auto Second = Refresh();
  // This also proves that the options just created equal their entries when read back. Otherwise
  // the second refresh would delete and create them again.
  EXPECT_EQ(OptionWrites(Second), 0u);
  EXPECT_TRUE(Wrote(Second, u"BootOrder"));
  EXPECT_EQ(NumbersOf(Listed()), (std::vector<uint16_t>{0, 1, 2, 3, 4}));
}

TEST_F(LegacyRefreshTest, ABootNextWithoutItsOptionDoesNotKeepNewDevicesOut) {
  // BootNext names an option that is gone and BootOrder lists nothing that
  // loads: nothing is listed, so every candidate is new.
  M.AddSataDisk(0);
  M.SetSataEntry(1, BBS_HARDDISK, 0, "SATA0");
  // There is no Boot0055, so BootNext leads nowhere.
  store.SetBootNext(0x55);
  store.SetGlobal(BootName(0x07), Bytes{0x01, 0, 0, 0, 0xFF, 0xFF, 'x', 0});  // cannot be parsed
  store.SetOrder(u"BootOrder", {0x07});
  Refresh();
  auto Options = Listed();
  // A single option also means that neither the dangling BootNext nor the malformed Boot0007 turns
  // up in the list.
  ASSERT_EQ(Options.size(), 1u);
  EXPECT_EQ(Options[0].Description, u"SATA0");
}

TEST_F(LegacyRefreshTest, WithoutCandidatesTheStaleOptionsGoAndTheAnswerIsNotFound) {
  // The priority rules out the only entry, so there is no candidate although the entry and the
  // stored option describe the same disk.
  M.SetSataEntry(1, BBS_HARDDISK, 0, "SATA0", BBS_IGNORE_ENTRY);
  store.SetOption(0x10, LegacyImage(u"SATA0", DiskOptionText("SATA0", 0), 1));
  store.SetOption(0, UefiImage());
  store.SetOrder(u"BootOrder", {0, 0x10});
  // The status reports that no candidate was found. It does not mean that nothing was done:
  // Boot0010 is deleted and BootOrder rewritten before it is returned.
  Refresh(EFI_NOT_FOUND);
  EXPECT_EQ(store.Order(), (std::vector<uint16_t>{0}));
  EXPECT_FALSE(Exists(0x10));
}

TEST_F(LegacyRefreshTest, ATableThatCannotBeReadChangesNothing) {
  // Without a table the refresh cannot tell a stale option from a good one, so it has to stop
  // before the first deletion.
  M.Bios.FailGetBbsInfo(EFI_DEVICE_ERROR);
  store.SetOption(0x10, LegacyImage(u"SATA0", DiskOptionText("SATA0", 0), 1));
  store.SetOrder(u"BootOrder", {0x10});
  // The write log must be empty, which covers BootOrder as well. That is stricter than a look at
  // Boot0010 alone.
  EXPECT_TRUE(Refresh(EFI_DEVICE_ERROR).empty());
  EXPECT_TRUE(Exists(0x10));
}

TEST_F(LegacyRefreshTest, ConnectsTheRootBridgesAndTheControllersWithALegacyRom) {
  std::vector<EFI_HANDLE> Checked;
  // The hook records the handles it is asked about and reports a legacy ROM for the network card
  // only.
  M.Bios.OnCheckPciRom = [&](EFI_HANDLE Handle) -> std::pair<UINTN, EFI_STATUS> {
    Checked.push_back(Handle);
    return Handle == M.Nic.Handle() ? std::pair<UINTN, EFI_STATUS>{ROM_FOUND | VALID_LEGACY_ROM, EFI_SUCCESS}
                                    : std::pair<UINTN, EFI_STATUS>{NO_ROM, EFI_UNSUPPORTED};
  };
  // No BBS entry is set, so the refresh ends without candidates. The ROM checks must have been
  // made by then all the same.
  Refresh(EFI_NOT_FOUND);
  EXPECT_EQ(Checked.size(), 4u);  // every PCI function
}

// ---- The disk index refresh and add-in devices ------------------------------------

TEST_F(LegacyRefreshTest, ADiskOptionFollowsItsDiskToAnotherIndexAndOneWithoutADiskGoes) {
  M.AddSataDisk(0);
  M.AddSataDisk(1);
  M.SetSataEntry(5, BBS_HARDDISK, 0, "SATA0");
  M.SetSataEntry(6, BBS_HARDDISK, 1, "SATA1 NEW");
  // Text and hardware path match entry 5, only the stored index is old. Index 6 now belongs to the
  // other disk, so an option left at 6 would be compared with the wrong entry.
  store.SetOption(0x10, LegacyImage(u"SATA0", DiskOptionText("SATA0", 0), 6));      // now at 5
  store.SetOption(0x11, LegacyImage(u"OLD DISK", DiskOptionText("OLD DISK", 3), 5));  // equals nothing
  store.SetOrder(u"BootOrder", {0x10, 0x11});
  SetLegacyVendorOrder({0x10, 0x11});

  Refresh();
  auto Options = Listed();
  // Boot0010 keeps its number and place. The new disk gets 0, the lowest free number, at the end.
  ASSERT_EQ(NumbersOf(Options), (std::vector<uint16_t>{0x10, 0x0000}));
  EXPECT_EQ(Options[0].BbsIndex(), 5);
  EXPECT_EQ(Options[0].Description, u"SATA0");
  EXPECT_EQ(Options[1].Description, u"SATA1 NEW");
  EXPECT_EQ(Options[1].BbsIndex(), 6);
  EXPECT_FALSE(Exists(0x11));
  // Deleting Boot0011 takes it out of this order too. The new option 0000 is not entered here by
  // the refresh.
  EXPECT_EQ(LegacyVendorNumbers(), (std::vector<uint16_t>{0x10}));
}

TEST_F(LegacyRefreshTest, ARenumberedOptionThatCannotBeWrittenEndsTheRefresh) {
  // Stored under its old index, the option would look stale to the next
  // pass and its disk new to the last one.
  M.AddSataDisk(0);
  M.AddSataDisk(1);
  M.SetSataEntry(5, BBS_HARDDISK, 0, "SATA0");
  M.SetSataEntry(6, BBS_HARDDISK, 1, "SATA1");
  // Kept in a variable so that the stored bytes can be compared after the failed write. The move
  // needed is from index 6 to 5.
  OptionImage Moved = LegacyImage(u"SATA0", DiskOptionText("SATA0", 0), 6);
  store.SetOption(0x10, Moved);
  store.SetOrder(u"BootOrder", {0x10});
  fw.Variables().FailWritesTo(BootName(0x10));
  Refresh(EFI_DEVICE_ERROR);
  // Still the old bytes with index 6: the failed write neither deletes the option nor damages it.
  EXPECT_EQ(store.Get(BootName(0x10)), Moved.Build());
  // No option was added for SATA1 either, since the refresh stopped before the step that adds new
  // devices.
  EXPECT_EQ(store.Order(), (std::vector<uint16_t>{0x10}));
}

TEST_F(LegacyRefreshTest, AnAddInDeviceInAnotherSlotKeepsItsOption) {
  M.SetEntry(25, BBS_HARDDISK, kNicSlot, "RAID");
  std::string Path = BbsNodeText("HD", "RAID") + "/" + kNicText;
  // The stored option differs from the entry only in its index, 22 instead of 25. Text and
  // hardware path are the same, which is what the match goes by.
  store.SetOption(0x12, LegacyImage(u"RAID", Path, 22));
  store.SetOrder(u"BootOrder", {0x12});
  Refresh();
  auto Options = Listed();
  // The same number, and no second option beside it: the device was recognised before the stale
  // pass and the adding of new devices could treat it as gone and new.
  ASSERT_EQ(NumbersOf(Options), (std::vector<uint16_t>{0x12}));
  EXPECT_EQ(Options[0].BbsIndex(), 25);
}

TEST_F(LegacyRefreshTest, ANetworkOptionWhoseTextChangedKeepsItsNumber) {
  M.SetEntry(24, BBS_EMBED_NETWORK, kNicSlot, "PXE v2.1");
  // Index and network card are the same and only the text differs. A comparison by text would
  // delete this option and create another, losing its number and its place in the orders.
  store.SetOption(0x20, LegacyImage(u"PXE v1.0", NetworkOptionText("PXE v1.0"), 24));
  store.SetOrder(u"BootOrder", {0x20});
  SetLegacyVendorOrder({0x20});
  Refresh();
  auto Options = Listed();
  ASSERT_EQ(NumbersOf(Options), (std::vector<uint16_t>{0x20}));
  EXPECT_EQ(Options[0].Description, u"PXE v2.1");
  // The text is also part of the BBS node, so path and description have to change together. With
  // only one of them updated, the option would not equal its entry at the next refresh.
  EXPECT_EQ(Options[0].Path, P(NetworkOptionText("PXE v2.1")));
  EXPECT_EQ(LegacyVendorNumbers(), (std::vector<uint16_t>{0x20}));
}

// ---- Which stored options the stale pass keeps -----------------------------------------

struct StaleCase {
  const char *Name;
  std::function<void(LegacyMachine &)> Entry;  // BBS entry 12 (or none)
  OptionImage Option;                          // stored as Boot0030
  bool Kept;
};
// Makes a failing row print its name instead of the raw bytes of the structure.
void PrintTo(const StaleCase &C, std::ostream *Out) { *Out << C.Name; }

class LegacyStaleOptions : public LegacyRefreshTest, public ::testing::WithParamInterface<StaleCase> {};

// Each row is one pair of BBS entry 12 and stored option. The disk on port 4 exists in all of
// them, and the UEFI option is there to show that the pass leaves other options alone.
TEST_P(LegacyStaleOptions, KeepsOrDeletes) {
  M.AddSataDisk(4);
  GetParam().Entry(M);
  store.SetOption(0x30, GetParam().Option);
  store.SetOption(0x31, UefiImage());
  store.SetOrder(u"BootOrder", {0x30, 0x31});
  SetLegacyVendorOrder({0x30});
  // The status is not compared because it differs between rows: an ignored entry leaves no
  // candidate and gives EFI_NOT_FOUND, a usable one gives success.
  RefreshLegacyBootOptions();
  // A deleted option may be replaced at once, as in the row AnotherText. The new one takes the
  // free number 0, so it cannot be mistaken for a surviving Boot0030.
  EXPECT_EQ(Exists(0x30), GetParam().Kept);
  auto Order = store.Order().value_or(std::vector<uint16_t>{});
  // Counting instead of searching also catches a number listed twice.
  EXPECT_EQ(std::count(Order.begin(), Order.end(), 0x30), GetParam().Kept ? 1 : 0);
  EXPECT_EQ(LegacyVendorNumbers(), GetParam().Kept ? std::vector<uint16_t>{0x30} : std::vector<uint16_t>{});
  EXPECT_TRUE(Exists(0x31));
}

// Port 4 is fixed here, the port where the test puts its disk, so a row varies only priority, type
// or text.
auto Disk12(UINT16 Priority, UINT16 Type = BBS_HARDDISK, const char *Text = "SATA4") {
  return [=](LegacyMachine &L) { L.SetSataEntry(12, Type, 4, Text, Priority); };
}
// With the defaults the option equals the entry Disk12 makes. Each argument moves it away from
// that in one respect.
OptionImage Disk12Option(UINT16 Flags = kStatusFlags, uint16_t Index = 12) {
  return LegacyImage(u"SATA4", DiskOptionText("SATA4", 4, Flags), Index);
}
// Replaces the whole value, so the device class bits of the image are gone unless Flags contains
// them.
OptionImage WithVendorFlags(OptionImage Image, UINT32 Flags) {
  Image.VendorFlags = Flags;
  return Image;
}
// The optional data holds the BBS index, so without it the option points to no entry to be
// compared with.
OptionImage WithoutIndex(OptionImage Image) {
  Image.OptionalData.clear();
  return Image;
}
// Changes the description only. The BBS node in the path keeps its own text.
OptionImage Described(OptionImage Image, const std::u16string &Description) {
  Image.Description = Description;
  return Image;
}

// The rows start from a matching pair and change one thing. Priority decides first, then type,
// text, index and hardware path must all agree, while the status flags may differ. DiskGone needs
// care when edited: its option and entry agree completely, and it is deleted only because port 6
// is empty and no path can be built.
INSTANTIATE_TEST_SUITE_P(
    Cases, LegacyStaleOptions,
    ::testing::Values(
        StaleCase{"Unprioritized", Disk12(BBS_UNPRIORITIZED_ENTRY), Disk12Option(), true},
        StaleCase{"BootPosition", Disk12(3), Disk12Option(), true},
        StaleCase{"LowestPriorityIsKept", Disk12(BBS_LOWEST_PRIORITY), Disk12Option(), true},
        StaleCase{"IgnoredEntry", Disk12(BBS_IGNORE_ENTRY), Disk12Option(), false},
        StaleCase{"DoNotBootFrom", Disk12(BBS_DO_NOT_BOOT_FROM), Disk12Option(), false},
        StaleCase{"AnotherDeviceType", Disk12(BBS_UNPRIORITIZED_ENTRY, BBS_CDROM), Disk12Option(), false},
        StaleCase{"AnotherText", Disk12(BBS_UNPRIORITIZED_ENTRY, BBS_HARDDISK, "SATA4 NEW"), Disk12Option(), false},
        StaleCase{"IndexBeyondTheTable", Disk12(BBS_UNPRIORITIZED_ENTRY), Disk12Option(kStatusFlags, 40), false},
        StaleCase{"NoIndex", Disk12(BBS_UNPRIORITIZED_ENTRY), WithoutIndex(Disk12Option()), false},
        // The device's hardware path is gone: the candidate cannot be built.
        StaleCase{"DiskGone", [](LegacyMachine &L) { L.SetSataEntry(12, BBS_HARDDISK, 6, "SATA4"); },
                  LegacyImage(u"SATA4", DiskOptionText("SATA4", 6), 12), false},
        StaleCase{"AnotherPath", [](LegacyMachine &L) { L.SetSataEntry(12, BBS_HARDDISK, 4, "SATA4"); },
                  LegacyImage(u"SATA4", DiskOptionText("SATA4", 5), 12), false},
        // The legacy BIOS's media status is not the device: kept.
        StaleCase{"OtherStatusFlags", Disk12(BBS_UNPRIORITIZED_ENTRY), Disk12Option(0x0100), true},
        // Another component's group member is its own business.
        StaleCase{"VendorFlaggedBeyondTheTable", Disk12(BBS_IGNORE_ENTRY),
                  WithVendorFlags(Disk12Option(kStatusFlags, 40), VENDOR_FLAG_BIT0 | VENDOR_FLAG_BIT1), true},
        // Options are created with the text cut at 60 characters.
        StaleCase{"TextLongerThan60",
                  [](LegacyMachine &L) {
                    // The two strings are joined by a colon and a space, 102 characters in all.
                    // The cut leaves 50 + 2 + 8 = 60, which the stored option of this row has.
                    L.SetSataEntry(12, BBS_HARDDISK, 4, std::string(50, 'M'));
                    L.SetDescription(12, std::string(50, 'D'));
                  },
                  LegacyImage(std::u16string(50, u'M') + u": " + std::u16string(8, u'D'),
                              DiskOptionText(std::string(50, 'M') + ": " + std::string(8, 'D'), 4), 12),
                  true},
        StaleCase{"TextCutElsewhere",
                  [](LegacyMachine &L) {
                    // The same entry as in the row before. The stored description has 50 + 2 + 7 =
                    // 59 characters, one short of the cut, and so is not equal.
                    L.SetSataEntry(12, BBS_HARDDISK, 4, std::string(50, 'M'));
                    L.SetDescription(12, std::string(50, 'D'));
                  },
                  Described(Disk12Option(), std::u16string(50, u'M') + u": " + std::u16string(7, u'D')), false}),
    [](const auto &Info) { return std::string(Info.param.Name); });

// The stored text is cut and the BBS text is not. Compared uncut, the option would look stale and
// its device new at each refresh, and the variable store would be written each time.
TEST_F(LegacyRefreshTest, AnOptionOfALongTextIsNotReplacedAtEveryRefresh) {
  M.AddSataDisk(0);
  M.SetSataEntry(1, BBS_HARDDISK, 0, std::string(50, 'M'));
  M.SetDescription(1, std::string(50, 'D'));
  Refresh();
  auto Options = Listed();
  ASSERT_EQ(Options.size(), 1u);
  // The 102 characters of the joined text must really have been cut, or the second refresh would
  // prove nothing.
  EXPECT_EQ(Options[0].Description.size(), 60u);
  auto Again = Refresh();
  EXPECT_EQ(OptionWrites(Again), 0u);
  EXPECT_EQ(NumbersOf(Listed()), NumbersOf(Options));
}

TEST_F(LegacyRefreshTest, ChangedStatusFlagsAreBroughtUpToDateInTheStoredOption) {
  M.AddSataDisk(0);
  M.SetSataEntry(1, BBS_HARDDISK, 0, "SATA0");
  // The option equals its entry except for the status flags 0x0100 in its BBS node.
  store.SetOption(0x10, LegacyImage(u"SATA0", DiskOptionText("SATA0", 0, 0x0100), 1));
  store.SetOrder(u"BootOrder", {0x10});
  // The second list marks 0x10 as disabled in the vendor order. Deleting and recreating the option
  // would lose that mark, which is why it has to be updated in place.
  SetLegacyVendorOrder({0x10}, {0x10});
  auto Written = Refresh();
  auto Options = Listed();
  ASSERT_EQ(NumbersOf(Options), (std::vector<uint16_t>{0x10}));
  EXPECT_EQ(Options[0].Path, P(DiskOptionText("SATA0", 0)));
  // One write means the variable was overwritten. A deletion followed by a new option would count
  // as two.
  EXPECT_EQ(OptionWrites(Written), 1u);
  EXPECT_EQ(LegacyVendorNumbers(), (std::vector<uint16_t>{0x10}));  // still disabled there
}

TEST_F(LegacyRefreshTest, AnUnreadableOptionIsNotDeletedButLeavesTheOrders) {
  Bytes Garbage = {0x01, 0, 0, 0, 0xFF, 0xFF, 'x', 0};  // path length beyond the data
  store.SetGlobal(BootName(0x07), Garbage);
  store.SetOption(0x31, UefiImage());
  store.SetOrder(u"BootOrder", {0x07, 0x31});
  SetLegacyVendorOrder({0x07});
  // No BBS entry is set, hence the status. The orders are cleaned up nevertheless.
  Refresh(EFI_NOT_FOUND);
  // The bytes stay as they were: what cannot be parsed cannot be shown to be a legacy option, so
  // it is only dropped from the lists.
  EXPECT_EQ(store.Get(BootName(0x07)), Garbage);
  EXPECT_EQ(store.Order(), (std::vector<uint16_t>{0x31}));
  EXPECT_TRUE(LegacyVendorNumbers().empty());
}

// An option that cannot be read just now (a device error, not a missing or
// malformed variable) is neither deleted nor taken out of an order, and no
// second option is made for its device meanwhile, also while other options
// read.
TEST_F(LegacyRefreshTest, AnOptionThatFailsToReadIsKeptEverywhere) {
  M.AddSataDisk(0);
  M.SetSataEntry(1, BBS_HARDDISK, 0, "SATA0");
  // Alone, the failing option leaves the refresh with an empty list of options, which must not be
  // taken for a system without any. Beside a readable one, the list has an entry but is still
  // incomplete.
  for (bool WithUefiOption : {false, true}) {
    SCOPED_TRACE(WithUefiOption ? "beside a readable option" : "alone");
    OptionImage Stored = LegacyImage(u"SATA0", DiskOptionText("SATA0", 0), 1);
    store.SetOption(0x10, Stored);
    std::vector<uint16_t> Order = {0x10};
    if (WithUefiOption) {
      store.SetOption(0x31, UefiImage());
      // The failing option comes second here, so the comparison below also checks that it keeps
      // its place behind the other one.
      Order = {0x31, 0x10};
    }
    store.SetOrder(u"BootOrder", Order);
    SetLegacyVendorOrder({0x10});
    // EFI_DEVICE_ERROR says nothing about whether the option exists. That sets this case apart
    // from the malformed variable in the test above.
    fw.Variables().FailReadsOf(BootName(0x10), EFI_DEVICE_ERROR);
    EXPECT_EQ(RefreshLegacyBootOptions(), EFI_SUCCESS);
    // The failure has to end before the checks, because Listed must load Boot0010 again.
    fw.Variables().ClearReadFailures();
    EXPECT_EQ(store.Get(BootName(0x10)), Stored.Build());
    EXPECT_EQ(store.Order(), Order);
    EXPECT_EQ(LegacyVendorNumbers(), (std::vector<uint16_t>{0x10}));
    // An option made for SATA0 in the meantime would appear here as an extra number.
    EXPECT_EQ(NumbersOf(Listed()), Order);
  }
}

// ---- Options other components flagged (VendorFlags bit 0) ------------------------------

TEST_F(LegacyRefreshTest, FlaggedOptionsWithoutACandidateAreDeletedWhenInactiveAndRestoredWhenActive) {
  // The only candidate is SATA0 at index 1. None of the three flagged options equals it, so what
  // happens to each depends on its own flags and attributes.
  M.AddSataDisk(0);
  M.SetSataEntry(1, BBS_HARDDISK, 0, "SATA0");
  // Inactive, no candidate equals it: deleted.
  OptionImage Inactive = LegacyImage(u"GROUP A", DiskOptionText("GROUP A", 2), 3, VENDOR_FLAG_BIT0);
  // Clears LOAD_OPTION_ACTIVE, which is what makes the option inactive.
  Inactive.Attributes = 0;
  store.SetOption(0x40, Inactive);
  // Active: its backup is put back.
  store.SetOption(0x4B, LegacyImage(u"GROUP B", DiskOptionText("GROUP B", 2), 4, VENDOR_FLAG_BIT0));
  // The different text makes the restored option distinguishable from the one it replaces.
  OptionImage Backup = LegacyImage(u"GROUP B SAVED", DiskOptionText("GROUP B SAVED", 2), 4, VENDOR_FLAG_BIT0);
  // The backup of Boot004B has the same number written with eight digits and lives under the
  // vendor GUID, so it does not collide with the option itself.
  store.Set(u"Boot0000004B", gOqVariableGuid, Backup.Build());
  // Bit 1 keeps it out of all this.
  OptionImage Excluded = LegacyImage(u"GROUP C", DiskOptionText("GROUP C", 2), 5, VENDOR_FLAG_BIT0 | VENDOR_FLAG_BIT1);
  // Inactive like Boot0040, so bit 1 is the only reason why this one is not deleted.
  Excluded.Attributes = 0;
  store.SetOption(0x41, Excluded);
  store.SetOrder(u"BootOrder", {0x40, 0x4B, 0x41});
  SetLegacyVendorOrder({0x40, 0x4B, 0x41});

  Refresh();
  EXPECT_FALSE(Exists(0x40));
  EXPECT_EQ(store.Get(BootName(0x4B)), Backup.Build());
  // The backup is used up by restoring it, so it cannot be put back a second time.
  EXPECT_FALSE(store.Get(u"Boot0000004B", gOqVariableGuid).has_value());
  EXPECT_TRUE(Exists(0x41));
  EXPECT_EQ(LegacyVendorNumbers(), (std::vector<uint16_t>{0x4B, 0x41}));
  // The two survivors keep their order. The last number is the option newly made for SATA0.
  EXPECT_EQ(store.Order(), (std::vector<uint16_t>{0x4B, 0x41, 0x0000}));
}

TEST_F(LegacyRefreshTest, AFlaggedOptionThatEqualsACandidateStays) {
  M.AddSataDisk(0);
  M.SetSataEntry(1, BBS_HARDDISK, 0, "SATA0");
  OptionImage Inactive = LegacyImage(u"SATA0", DiskOptionText("SATA0", 0), 1, VENDOR_DEVICE_CLASS_FIXED | VENDOR_FLAG_BIT0);
  // An inactive flagged option is deleted when nothing equals it, as the test above shows. Here
  // text, path and index equal entry 1, and that alone saves it.
  Inactive.Attributes = 0;
  store.SetOption(0x40, Inactive);
  store.SetOrder(u"BootOrder", {0x40});
  Refresh();
  // Equal bytes also mean that the refresh did not switch the option on.
  EXPECT_EQ(store.Get(BootName(0x40)), Inactive.Build());
  // No option was added: the inactive one already stands for the disk.
  EXPECT_EQ(store.Order(), (std::vector<uint16_t>{0x40}));
}

// ---- DeleteLegacyOption ---------------------------------------------------------------

TEST_F(LegacyRefreshTest, DeleteLegacyOptionTakesTheNumberOutOfEveryList) {
  store.SetOption(0x0A, Disk12Option());
  SetLegacyVendorOrder({0x03, 0x0A, 0x05});
  // The number appears twice to show how far the removal from the caller's array goes.
  UINT16 Order[] = {0x03, 0x0A, 0x05, 0x0A};
  UINTN Size = sizeof(Order);
  EXPECT_EQ(DeleteLegacyOption(0x0A, Order, &Size), EFI_SUCCESS);
  // The size is in bytes. One UINT16 is removed, so 8 becomes 6, and the later numbers move up by
  // one place.
  EXPECT_EQ(Size, 6u);
  EXPECT_EQ(Order[1], 0x05);
  EXPECT_EQ(Order[2], 0x0A);  // only the first occurrence
  EXPECT_FALSE(Exists(0x0A));
  EXPECT_EQ(LegacyVendorNumbers(), (std::vector<uint16_t>{0x03, 0x05}));
  // A number not listed leaves the caller's size alone; the variable's
  // deletion status is the answer, and a variable already gone is deleted.
  EXPECT_EQ(DeleteLegacyOption(0x0B, Order, &Size), EFI_SUCCESS);
  EXPECT_EQ(Size, 6u);
  // The variable must exist for its deletion to reach the store and fail there. A missing one,
  // like Boot000B above, counts as deleted.
  fw.Variables().Preset(BootName(0x0C), gEfiGlobalVariableGuid, NV_BS_RT, {1});
  fw.Variables().FailWritesTo(BootName(0x0C), EFI_DEVICE_ERROR);
  EXPECT_EQ(DeleteLegacyOption(0x0C, Order, &Size), EFI_DEVICE_ERROR);
}

// ---- Allocation failures ----------------------------------------------------------------

// Every pool allocation of a refresh that keeps, renumbers, renames, deletes
// and adds options fails once: nothing leaks, and the stored state stays
// consistent. No option that the clean refresh keeps is lost, none is
// doubled, every listed number has its Boot####, and OQ_LegacyBootOrder
// lists nothing BootOrder does not.
TEST_F(LegacyRefreshTest, EveryAllocationFailureLeavesTheStoredStateConsistent) {
  // Declared outside the lambdas because Setup builds the machine and Operation takes it down
  // again in the same run.
  std::unique_ptr<LegacyMachine> L;
  // Each stored option needs different work: 0x10 moves from index 6 to 5, 0x20 gets a new text,
  // 0x30 is stale and 0x31 must be left alone. SATA1 at index 6 has no option yet. Together they
  // lead the failures through the different steps of the refresh.
  auto Setup = [&](sim::Firmware &Fw) {
    L = std::make_unique<LegacyMachine>(Fw);
    L->AddSataDisk(0);
    L->AddSataDisk(1);
    L->SetSataEntry(5, BBS_HARDDISK, 0, "SATA0");
    L->SetSataEntry(6, BBS_HARDDISK, 1, "SATA1");
    L->SetEntry(24, BBS_EMBED_NETWORK, kNicSlot, "PXE v2");
    L->SetSataEntry(12, BBS_HARDDISK, 1, "GONE", BBS_IGNORE_ENTRY);
    Store S{Fw};
    S.SetOption(0x10, LegacyImage(u"SATA0", DiskOptionText("SATA0", 0), 6));
    S.SetOption(0x20, LegacyImage(u"PXE v1", NetworkOptionText("PXE v1"), 24));
    S.SetOption(0x30, LegacyImage(u"GONE", DiskOptionText("GONE", 1), 12));
    S.SetOption(0x31, UefiImage());
    S.SetOrder(u"BootOrder", {0x31, 0x10, 0x20, 0x30});
    S.Set(u"OQ_LegacyBootOrder", gOqVariableGuid, RecordBytes(OrderRecord({0x10, 0x20, 0x30})));
  };
  std::vector<uint16_t> CleanOrder;
  auto Operation = [&](sim::Firmware &Fw) {
    RefreshLegacyBootOptions();
    // The first run that leaves a BootOrder supplies the reference. The last check of the test
    // compares it with the full result, so an order from a run cut short would be noticed.
    if (CleanOrder.empty()) {
      CleanOrder = Store{Fw}.Order().value_or(std::vector<uint16_t>{});
    }
    L.reset();  // the devices go with their machine
  };
  auto Check = [&](sim::Firmware &Fw, uint64_t Failed) {
    SCOPED_TRACE("allocation " + std::to_string(Failed));
    Store S{Fw};
    auto Order = S.Order().value_or(std::vector<uint16_t>{});
    // Collects the BBS indexes seen so far. An insertion that fails means that two options claim
    // the same entry, for example when 0x10 still has index 6 and SATA1 was added there.
    std::set<uint16_t> Indexes;
    for (uint16_t Number : Order) {
      auto Option = Stored(Number);
      ASSERT_TRUE(Option.has_value()) << "BootOrder lists " << Number << " without its option";
      // The UEFI option carries no BBS index and would only disturb the comparison.
      if (Number != 0x31) {
        EXPECT_TRUE(Indexes.insert(Option->BbsIndex()).second) << "two options for BBS index " << Option->BbsIndex();
      }
    }
    for (uint16_t Number : CleanOrder) {
      // Only options that existed before the refresh must survive. The new option 0000 may be
      // absent, since the failed allocation may be the one needed to create it.
      if (Number == 0x10 || Number == 0x20 || Number == 0x31) {
        EXPECT_NE(std::find(Order.begin(), Order.end(), Number), Order.end()) << Number << " was lost";
      }
    }
    // A number may be missing from the vendor order, but one that BootOrder no longer has must not
    // remain in it.
    for (uint16_t Number : oqtest::LegacyVendorNumbers(S)) {
      EXPECT_NE(std::find(Order.begin(), Order.end(), Number), Order.end()) << Number << " left in the vendor order";
    }
  };
  auto Result = sim::SweepAllocationFailures(Setup, Operation, Check);
  // Guards the sweep itself: with hardly any runs, the checks above would pass without having
  // tested much.
  EXPECT_GT(Result.Runs, 20u);
  // The three kept options stay in their stored order, 0x30 is gone and SATA1 has the lowest free
  // number at the end.
  EXPECT_EQ(CleanOrder, (std::vector<uint16_t>{0x31, 0x10, 0x20, 0x0000}));
}

}  // namespace
