// BootLegacyOption and the BBS priorities it hands to the legacy BIOS: the
// availability pass (switches, vendor order, optical media), the chosen
// device first, the other legacy options in list order with their groups.
#include <functional>
#include <string>

#include "LegacyMachine.h"
#include "boot/BootExecution.h"
#include "legacy/BbsPriorities.h"
#include "legacy/LegacyBoot.h"
#include "policy/OptionByNumber.h"

using namespace oqtest;

namespace {

// Boots stored legacy options on a simulated machine and compares the BBS priority table that
// reaches the legacy BIOS. A test fills table entries and options that share a BBS index, sets
// BootOrder and boots one option; the simulated BIOS records each boot with a copy of the
// priorities. When a boot is refused there is no record, so those tests read the live table
// instead. Positions count up from 0, kFFFE marks an entry that may boot but has no position, and
// kFFFC one that is ruled out.
constexpr UINT16 kFFFC = BBS_DO_NOT_BOOT_FROM;
constexpr UINT16 kFFFD = BBS_LOWEST_PRIORITY;
constexpr UINT16 kFFFE = BBS_UNPRIORITIZED_ENTRY;
constexpr UINT16 kFFFF = BBS_IGNORE_ENTRY;

// The group number sits above bit 10, with the flags below it: Group(5) is 0x2800 combined with
// the flag bits.
UINT32 Group(UINT32 Number, UINT32 Flags = VENDOR_FLAG_BIT0) { return Number << 11 | Flags | VENDOR_DEVICE_CLASS_FIXED; }

// Keeps the three views of a disk in step: the device on its port, the BBS entry and the stored
// option that carries the entry's index.
class LegacyBootTest : public LegacyMachineTest {
 protected:
  // A hard disk on SATA port Index - 1 at BBS index Index, and its option.
  void AddDisk(uint16_t Number, UINT16 Index, UINT32 VendorFlags = VENDOR_DEVICE_CLASS_FIXED) {
    // BBS indexes of disks start at 1 and ports at 0, so index 2 is port 1. Index must not be 0.
    M.AddSataDisk(Index - 1);
    std::string Text = "DISK " + std::to_string(Index);
    M.SetSataEntry(Index, BBS_HARDDISK, Index - 1, Text);
    // The option repeats the entry's text and port, so that it describes the same device as the
    // table does.
    store.SetOption(Number, LegacyImage(std::u16string(Text.begin(), Text.end()), DiskOptionText(Text, Index - 1),
                                        Index, VendorFlags));
  }
  // Boots option Number; its BootStatus.
  EFI_STATUS Boot(uint16_t Number) {
    BootOptionEntry Entry;
    // EXPECT rather than ASSERT, because ASSERT can only be used in a function that returns void.
    EXPECT_EQ(LoadBootOptionByNumber(Number, &Entry), EFI_SUCCESS);
    // Preset to success, so an error returned below was set by BootLegacyOption.
    Entry.BootStatus = EFI_SUCCESS;
    BootLegacyOption(&Entry);
    EFI_STATUS Status = Entry.BootStatus;
    FreeBootOptionEntry(&Entry);
    return Status;
  }
};

// Built on SimTest and not on LegacyMachineTest, whose LegacyMachine member would bring a legacy
// BIOS along.
class LegacyBootWithoutBiosTest : public sim::SimTest {};

TEST_F(LegacyBootWithoutBiosTest, FailsUnsupportedAndTheRefreshChangesNothing) {
  BootOptionEntry Entry{};
  Bytes Path = P(DiskOptionText("DISK", 0));
  UINT16 Index = 1;
  // The entry borrows Path and Index from the stack, so it must not go to FreeBootOptionEntry.
  Entry.FilePath = AsPath(Path);
  Entry.OptionalData = (UINT8 *)&Index;
  Entry.OptionalDataSize = sizeof(Index);
  BootLegacyOption(&Entry);
  EXPECT_EQ(Entry.BootStatus, EFI_UNSUPPORTED);
  EXPECT_EQ(RefreshLegacyBootOptions(), EFI_NOT_FOUND);
  EXPECT_TRUE(fw.Record().VariableWrites.empty());
}

TEST_F(LegacyBootTest, TheChosenDeviceFirstThenTheOthersInBootOrder) {
  AddDisk(0xA, 1);
  AddDisk(0xB, 2);
  AddDisk(0xC, 3);
  M.SetSataEntry(4, BBS_HARDDISK, 3, "NO OPTION");  // no option reaches it
  store.SetOrder(u"BootOrder", {0xA, 0xB, 0xC});

  EXPECT_EQ(Boot(0xB), EFI_DEVICE_ERROR);  // what the legacy BIOS's LegacyBoot answered
  ASSERT_EQ(M.Bios.Boots().size(), 1u);
  const auto &Record = M.Bios.Boots()[0];
  // The chosen option's optional data, which is its BBS index 2, low byte first.
  EXPECT_EQ(Record.LoadOptions, (Bytes{2, 0}));
  // Just the BBS node, without the hardware path that follows it in the option.
  EXPECT_EQ(Record.BootOption, WithoutEnd(P(BbsNodeText("HD", "DISK 2"))));
  // Option B takes 0, then A and C follow in BootOrder. Entry 4 is available but has no option, so
  // it keeps kFFFE, and entry 5 was never set up.
  EXPECT_EQ(Record.Priorities[2], 0);
  EXPECT_EQ(Record.Priorities[1], 1);
  EXPECT_EQ(Record.Priorities[3], 2);
  EXPECT_EQ(Record.Priorities[4], kFFFE);
  EXPECT_EQ(Record.Priorities[5], kFFFF);
}

TEST_F(LegacyBootTest, TheBootRoutineHandsBbsOptionsToTheRegisteredOperation) {
  AddDisk(0xA, 1);
  AddDisk(0xB, 2);
  store.SetOrder(u"BootOrder", {0xA, 0xB});
  RegisterLegacyBootOperations();
  EXPECT_EQ(LegacyBootHook, &BootLegacyOption);
  EXPECT_EQ(LegacyRefreshHook, &RefreshLegacyBootOptions);
  BootOptionEntry Entry;
  ASSERT_EQ(LoadBootOptionByNumber(0xB, &Entry), EFI_SUCCESS);
  // Goes in through the general boot routine, so the legacy code is reached through the registered
  // hook.
  BootLoadOption(&Entry);
  EXPECT_EQ(Entry.BootStatus, EFI_DEVICE_ERROR);  // LegacyBoot came back
  FreeBootOptionEntry(&Entry);
  ASSERT_EQ(M.Bios.Boots().size(), 1u);
  EXPECT_EQ(M.Bios.Boots()[0].LoadOptions, (Bytes{2, 0}));
  EXPECT_EQ(M.Bios.Boots()[0].Priorities[2], 0);
  // The test program is one image for all its tests.
  LegacyBootHook = NULL;
  LegacyRefreshHook = NULL;
}

TEST_F(LegacyBootTest, ABootGroupFollowsItsLeaderAndAnExcludedMemberStaysInPlace) {
  AddDisk(0xA, 1, Group(5));                                        // chosen
  AddDisk(0xB, 2, Group(5));                                        // member
  AddDisk(0xC, 3, Group(5, VENDOR_FLAG_BIT0 | VENDOR_FLAG_BIT1));  // kept out of group handling
  AddDisk(0xD, 4);                                                  // no group
  AddDisk(0xE, 5, Group(5));                                        // member
  AddDisk(0xF, 6, Group(6));                                        // another group
  // Members of group 5 stand both before and after the chosen option A, so the list alone would
  // not put them next to it.
  store.SetOrder(u"BootOrder", {0xD, 0xC, 0xB, 0xF, 0xA, 0xE});
  Boot(0xA);
  ASSERT_EQ(M.Bios.Boots().size(), 1u);
  auto P = M.Bios.Boots()[0].Priorities;
  EXPECT_EQ(P[1], 0);  // A
  EXPECT_EQ(P[2], 1);  // B, then E: the group in list order
  EXPECT_EQ(P[5], 2);
  EXPECT_EQ(P[4], 3);  // then D, C and F in list order
  EXPECT_EQ(P[3], 4);
  EXPECT_EQ(P[6], 5);
}

TEST_F(LegacyBootTest, AGroupLeaderLaterInTheListPullsItsMembers) {
  AddDisk(0xA, 1);
  AddDisk(0xB, 2, Group(7));
  AddDisk(0xC, 3);
  AddDisk(0xD, 4, Group(7));
  store.SetOrder(u"BootOrder", {0xA, 0xB, 0xC, 0xD});
  Boot(0xA);
  auto P = M.Bios.Boots().at(0).Priorities;
  // The values are listed by BBS index. A takes 0, B takes 1 and pulls D up to 2, which leaves 3
  // for C although C is listed before D.
  EXPECT_EQ((std::vector<UINT16>{P[1], P[2], P[3], P[4]}), (std::vector<UINT16>{0, 1, 3, 2}));
}

TEST_F(LegacyBootTest, ADeviceKeepsTheFirstPositionAnOptionGivesIt) {
  // Two options of one disk (another component's copy and the refresh's):
  // the second must not move the chosen disk behind another one.
  AddDisk(0xA, 1);
  AddDisk(0xB, 2);
  // Options 0xB and 0xC both name BBS index 2.
  store.SetOption(0xC, LegacyImage(u"DISK 2 COPY", DiskOptionText("DISK 2", 1), 2));
  store.SetOrder(u"BootOrder", {0xB, 0xA, 0xC});
  // BootNext names the other disk; the device being booted must still come first.
  store.SetBootNext(0xA);
  Boot(0xC);
  auto P = M.Bios.Boots().at(0).Priorities;
  EXPECT_EQ(P[2], 0);
  // Option 0xB meets an entry that already has its position and uses up no number, so A gets 1 and
  // not 2.
  EXPECT_EQ(P[1], 1);
}

TEST_F(LegacyBootTest, UsbBootOffMarksTheUsbEntriesAndRefusesTheirOptions) {
  AddDisk(0xA, 1);
  for (UINT16 Index = 17; Index <= 20; Index++) {
    M.SetEntry(Index, BBS_HARDDISK, kUsbSlot, "USB " + std::to_string(Index));
  }
  store.SetOption(0x13, LegacyImage(u"USB 19", BbsNodeText("HD", "USB 19") + "/" + kUsbControllerText + "/USB(0xFF,0xFF)", 19));
  store.SetOrder(u"BootOrder", {0xA, 0x13});
  SetSwitches({.UsbBoot = 0});
  // The refusal comes before the legacy BIOS is called, but after the availability pass has marked
  // the table.
  EXPECT_EQ(Boot(0x13), EFI_NOT_FOUND);
  EXPECT_TRUE(M.Bios.Boots().empty());
  EXPECT_EQ(M.Priority(17), kFFFE);  // 17 is not governed by the USB switch
  for (UINT16 Index = 18; Index <= 20; Index++) {
    EXPECT_EQ(M.Priority(Index), kFFFC) << Index;
  }
  // The disk boots, with the USB devices left out.
  Boot(0xA);
  auto P = M.Bios.Boots().at(0).Priorities;
  EXPECT_EQ(P[1], 0);
  // Option 0x13 is in BootOrder, yet its entry is ruled out and gets no position.
  EXPECT_EQ(P[19], kFFFC);
}

TEST_F(LegacyBootTest, ADisabledIndexInTheVendorOrderIsNotBooted) {
  AddDisk(0xA, 1);
  AddDisk(0xB, 2);
  store.SetOrder(u"BootOrder", {0xA, 0xB});
  // The second list holds the disabled option numbers. Option 0xB stays in BootOrder, so only this
  // list keeps it from booting.
  SetLegacyVendorOrder({0xA, 0xB}, {0xB});
  EXPECT_EQ(Boot(0xB), EFI_NOT_FOUND);
  EXPECT_EQ(M.Priority(2), kFFFC);
  Boot(0xA);
  auto P = M.Bios.Boots().at(0).Priorities;
  EXPECT_EQ(P[1], 0);
  EXPECT_EQ(P[2], kFFFC);
}

TEST_F(LegacyBootTest, TheChosenEntryMustStillBeTheSameKindOfDevice) {
  AddDisk(0xA, 1);
  store.SetOrder(u"BootOrder", {0xA});
  // The option's path still says hard disk while the table entry now says CD-ROM.
  M.Bbs(1).DeviceType = BBS_CDROM;
  EXPECT_EQ(Boot(0xA), EFI_NOT_FOUND);
  // An index beyond the table is no device at all.
  store.SetOption(0xB, LegacyImage(u"FAR", DiskOptionText("FAR", 0), 300));
  // The table has 29 entries, so index 300 must be rejected before it is used to look one up.
  EXPECT_EQ(Boot(0xB), EFI_NOT_FOUND);
  EXPECT_TRUE(M.Bios.Boots().empty());
}

TEST_F(LegacyBootTest, WithNothingListedThereIsNoBoot) {
  AddDisk(0xA, 1);
  // Starts with an old position, 3, so that a reset by the availability pass can be seen.
  M.SetSataEntry(2, BBS_HARDDISK, 5, "OTHER", 3);
  BootOptionEntry Entry;
  ASSERT_EQ(LoadBootOptionByNumber(0xA, &Entry), EFI_SUCCESS);
  // No BootOrder is set, so not even the option being booted is given a position.
  EXPECT_EQ(PrepareBbsPriorities(&Entry), EFI_NOT_FOUND);
  FreeBootOptionEntry(&Entry);
  EXPECT_EQ(M.Priority(2), kFFFE);  // the availability pass ran
}

TEST_F(LegacyBootTest, IgnoredEntriesStayIgnoredButACdRomIsExaminedAgain) {
  AddDisk(0xA, 1);
  M.SetSataEntry(2, BBS_HARDDISK, 5, "IGNORED", kFFFF);
  M.SetSataEntry(3, BBS_HARDDISK, 5, "LOWEST", kFFFD);
  M.SetSataEntry(4, BBS_HARDDISK, 5, "NOT THIS", kFFFC);
  M.AddSataDisk(6, sim::ElToritoMedia(), true);
  M.SetSataEntry(5, BBS_CDROM, 6, "DVD", kFFFF);  // the disc went in after the legacy BIOS looked
  store.SetOrder(u"BootOrder", {0xA});
  Boot(0xA);
  auto P = M.Bios.Boots().at(0).Priorities;
  // The three hard disks keep the values they came with. The CD-ROM goes from kFFFF to kFFFE
  // because its drive now holds a bootable disc.
  EXPECT_EQ((std::vector<UINT16>{P[1], P[2], P[3], P[4], P[5]}), (std::vector<UINT16>{0, kFFFF, kFFFD, kFFFC, kFFFE}));
}

// ---- Optical media ----------------------------------------------------------------------

struct MediaCase {
  // Also the suffix of the generated test name, so it must be made of letters and digits.
  const char *Name;
  // A function, so that the image is built when the test runs and not when the parameter list is
  // set up.
  std::function<sim::DiskImage()> Medium;
  std::function<void(LegacyBootTest &, sim::BlockDevice &)> Then;  // after the drive is attached
  UINT16 Expected;
};
// googletest finds this by argument lookup and prints the name in place of the object's raw bytes.
void PrintTo(const MediaCase &C, std::ostream *Out) { *Out << C.Name; }

class LegacyOpticalMedia : public LegacyBootTest, public ::testing::WithParamInterface<MediaCase> {};

TEST_P(LegacyOpticalMedia, DecidesWhetherTheDriveMayBoot) {
  AddDisk(0xA, 1);
  store.SetOrder(u"BootOrder", {0xA});
  // Port 2 matches the entry at BBS index 3 below.
  auto &Drive = M.AddSataDisk(2, GetParam().Medium(), true);
  M.SetSataEntry(3, BBS_CDROM, 2, "SATA2 DVD");
  // A case with nullptr holds an empty std::function, and calling that would throw.
  if (GetParam().Then) {
    GetParam().Then(*this, Drive);
  }
  // Boots the hard disk, not the drive: the drive is only examined by the availability pass, and
  // an unusable one must not stop the boot.
  Boot(0xA);
  ASSERT_EQ(M.Bios.Boots().size(), 1u);
  EXPECT_EQ(M.Bios.Boots()[0].Priorities[3], GetParam().Expected);
}

sim::DiskImage Media(sim::ElToritoOptions O = {}) { return sim::ElToritoMedia(O); }
// A disc whose boot record names another block as its catalog.
sim::DiskImage PointingAt(uint32_t CatalogLba) {
  sim::DiskImage D = Media();
  // Block 17 holds the El Torito boot record, whose bytes 71 to 74 give the catalog's block
  // number.
  auto Record = D.Block(17);
  for (int Byte = 0; Byte < 4; Byte++) {
    // Stored low byte first: 4000 is 0xFA0 and becomes A0 0F 00 00.
    Record[71 + Byte] = (uint8_t)(CatalogLba >> (8 * Byte));
  }
  return D;
}

// BootableDisc is the reference case, and each other case departs from it in one respect. The
// catalog of the standard disc is at block 20, which is why CatalogReadError fails just that
// block. NoSuchDrive moves the entry to port 4 while the drive stays on port 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, LegacyOpticalMedia,
    ::testing::Values(
        MediaCase{"BootableDisc", [] { return Media(); }, nullptr, kFFFE},
        MediaCase{"NoDisc", [] { return Media(); }, [](LegacyBootTest &, sim::BlockDevice &D) { D.RemoveMedia(); },
                  kFFFC},
        MediaCase{"DataDisc", [] { return Media({.BootRecord = false}); }, nullptr, kFFFC},
        MediaCase{"DefaultEntryNotBootable", [] { return Media({.BootIndicator = 0x00}); }, nullptr, kFFFC},
        MediaCase{"CatalogBeyondTheDisc", [] { return PointingAt(4000); }, nullptr, kFFFC},
        MediaCase{"CatalogOnAGarbageBlock", [] { return PointingAt(30); }, nullptr, kFFFC},
        MediaCase{"CatalogAtTheLastLba", [] { return PointingAt(0xFFFFFFFF); }, nullptr, kFFFC},
        MediaCase{"ReadErrors", [] { return Media(); },
                  [](LegacyBootTest &, sim::BlockDevice &D) { D.FailAccesses(EFI_DEVICE_ERROR); }, kFFFC},
        MediaCase{"CatalogReadError", [] { return Media(); },
                  [](LegacyBootTest &, sim::BlockDevice &D) { D.FailAccessesAt(20, EFI_DEVICE_ERROR); }, kFFFC},
        MediaCase{"RemovableMediaBootOff", [] { return Media(); },
                  [](LegacyBootTest &T, sim::BlockDevice &) { T.SetSwitches({.RemovableMediaBoot = 0}); }, kFFFC},
        MediaCase{"NoSuchDrive", [] { return Media(); },
                  [](LegacyBootTest &T, sim::BlockDevice &) { T.M.Bbs(3).IBV1 = BBS_IBV1_SATA_PORT | 4; }, kFFFC}),
    [](const auto &Info) { return std::string(Info.param.Name); });

TEST_F(LegacyBootTest, AFixedDiskIsNoOpticalDrive) {
  AddDisk(0xA, 1);
  store.SetOrder(u"BootOrder", {0xA});
  // The disc image is bootable, so the missing removable flag is the sole reason for kFFFC.
  M.AddSataDisk(2, sim::ElToritoMedia(), false);
  M.SetSataEntry(3, BBS_CDROM, 2, "NOT REMOVABLE");
  Boot(0xA);
  EXPECT_EQ(M.Bios.Boots().at(0).Priorities[3], kFFFC);
}

struct UsbOpticalCase {
  const char *Name;
  UINT8 PeripheralType;
  bool Bootable;
  UINT16 Expected;
};
void PrintTo(const UsbOpticalCase &C, std::ostream *Out) { *Out << C.Name; }

class LegacyUsbOptical : public LegacyBootTest, public ::testing::WithParamInterface<UsbOpticalCase> {};

TEST_P(LegacyUsbOptical, TheUsbDriveAtIndex18MustHoldABootableDisc) {
  AddDisk(0xA, 1);
  store.SetOrder(u"BootOrder", {0xA});
  // 0x88 is the El Torito mark of a bootable entry; 0x00 marks one that is not.
  M.AddUsbDrive(3, sim::ElToritoMedia({.BootIndicator = (uint8_t)(GetParam().Bootable ? 0x88 : 0x00)}),
                GetParam().PeripheralType);
  M.SetEntry(18, BBS_CDROM, kUsbSlot, "USB DVD");
  Boot(0xA);
  EXPECT_EQ(M.Bios.Boots().at(0).Priorities[18], GetParam().Expected);
}

// NotBootable has an accepted drive type and fails on its disc; DirectAccessDevice has a bootable
// disc and fails on its type.
INSTANTIATE_TEST_SUITE_P(Cases, LegacyUsbOptical,
                         ::testing::Values(UsbOpticalCase{"CdDvd", 0x05, true, kFFFE},
                                           UsbOpticalCase{"OpticalMemory", 0x07, true, kFFFE},
                                           UsbOpticalCase{"NotBootable", 0x05, false, kFFFC},
                                           UsbOpticalCase{"DirectAccessDevice", 0x00, true, kFFFC}),
                         [](const auto &Info) { return std::string(Info.param.Name); });

// ---- The boot catalog read ------------------------------------------------------------

// A drive whose medium changes under the first read: ReadBlocks answers
// EFI_MEDIA_CHANGED for a stale media ID, as a removable-media driver does.
struct ChangingDrive {
  // Must stay the first member, because Read casts the protocol pointer back to the whole drive.
  EFI_BLOCK_IO_PROTOCOL Protocol{};
  EFI_BLOCK_IO_MEDIA Media{};
  sim::DiskImage Disc = sim::ElToritoMedia();
  int Changes = 1;  // reads that find the medium changed
  // The media ID passed with each read, in call order.
  std::vector<UINT32> MediaIds;

  // Protocol points at this object's own Media, so a drive must not be copied or moved once it is
  // built.
  ChangingDrive() {
    Media.MediaId = 1;
    Media.RemovableMedia = TRUE;
    Media.MediaPresent = TRUE;
    Media.BlockSize = 2048;
    Media.LastBlock = Disc.Blocks() - 1;
    Protocol.Media = &Media;
    Protocol.ReadBlocks = Read;
  }
  static EFI_STATUS EFIAPI Read(EFI_BLOCK_IO_PROTOCOL *This, UINT32 MediaId, EFI_LBA Lba, UINTN Size, VOID *Buffer) {
    auto *Self = reinterpret_cast<ChangingDrive *>(This);
    Self->MediaIds.push_back(MediaId);
    if (Self->Changes > 0) {
      Self->Changes--;
      // The new ID is in place before the error is returned, so a caller that looks at Media again
      // finds the current one.
      Self->Media.MediaId++;
      return EFI_MEDIA_CHANGED;
    }
    auto Bytes = Self->Disc.Read(Lba, Size);
    memcpy(Buffer, Bytes.data(), Size);
    return EFI_SUCCESS;
  }
};
static_assert(offsetof(ChangingDrive, Protocol) == 0);

TEST_F(LegacyBootTest, TheBootRecordReadIsRepeatedOnceAfterAMediaChange) {
  ChangingDrive Drive;
  UINT32 Lba = 0;
  EXPECT_TRUE(ReadBootCatalogLba(&Drive.Protocol, &Lba));
  EXPECT_EQ(Lba, 20u);
  // The first read uses ID 1 and finds the medium changed; the second must pick up the new ID 2
  // and not repeat the old one.
  EXPECT_EQ(Drive.MediaIds, (std::vector<UINT32>{1, 2}));

  ChangingDrive Twice;
  Twice.Changes = 2;
  EXPECT_FALSE(ReadBootCatalogLba(&Twice.Protocol, &Lba));
  // Both reads meet a change, and there is no third attempt that would have succeeded.
  EXPECT_EQ(Twice.MediaIds.size(), 2u);
}

}  // namespace
