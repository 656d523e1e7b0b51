// The legacy BIOS with a scripted BBS table whose strings live in low
// memory, LegacyBoot recorded, and the legacy region's lock timeline.
#include "DevicePathFromText.h"
#include "IoLib.h"
#include "Legacy.h"
#include "SimTest.h"
#include "UefiBootServicesTableLib.h"

namespace {

// Each test builds the devices it needs on fw, since a BIOS, a region and low memory can be
// present independently of one another.
class LegacyTest : public sim::SimTest {};

TEST_F(LegacyTest, BbsTableIsHandedOutWithStringsInLowMemory) {
  sim::LowMemory Low(fw);
  sim::LegacyBios Bios(fw);
  auto Disk = sim::LegacyBios::Entry(BBS_HARDDISK, BBS_UNPRIORITIZED_ENTRY, 0, 0x17, 0, 0x01, 0x06);
  // Puts the text into low memory and points the entry's segment and offset at it. It has to run
  // before the table is filled, because the table takes copies of Disk and Cd.
  Bios.Describe(Disk, Low, 0xF9000, "SATA 0: SIM DISK");
  auto Cd = sim::LegacyBios::Entry(BBS_CDROM, BBS_UNPRIORITIZED_ENTRY, 0, 0x17, 0, 0x01, 0x06);
  Bios.Describe(Cd, Low, 0xF9020, "SATA 1: SIM DVD");
  // The ignored floppy comes first, so the disk is entry 1 and the CD entry 2 in all that follows.
  Bios.Bbs() = {sim::LegacyBios::Entry(BBS_FLOPPY, BBS_IGNORE_ENTRY, 0, 0, 0, 0, 0), Disk, Cd};
  Bios.Hdd().resize(1);

  EFI_LEGACY_BIOS_PROTOCOL *L = nullptr;
  ASSERT_EQ(gBS->LocateProtocol(&gEfiLegacyBiosProtocolGuid, nullptr, (VOID **)&L), EFI_SUCCESS);
  UINT16 HddCount = 0, BbsCount = 0;
  HDD_INFO *Hdd = nullptr;
  BBS_TABLE *Bbs = nullptr;
  ASSERT_EQ(L->GetBbsInfo(L, &HddCount, &Hdd, &BbsCount, &Bbs), EFI_SUCCESS);
  ASSERT_EQ(BbsCount, 3);
  EXPECT_EQ(HddCount, 1);
  UINT16 Type = Bbs[1].DeviceType;  // packed: read by value
  EXPECT_EQ(Type, BBS_HARDDISK);
  // The description is a real-mode address; a module reads it from low memory.
  UINT64 Address = (UINT64(Bbs[1].DescStringSegment) << 4) + Bbs[1].DescStringOffset;
  // The sum is checked and not the two parts, since many pairs name one address: F900:0000 and
  // F000:9000 are both 0xF9000.
  EXPECT_EQ(Address, 0xF9000u);
  char Text[32] = {};
  // 16 characters and the NUL.
  ASSERT_TRUE(CopyFromPhysical(Address, Text, 17));
  EXPECT_STREQ(Text, "SATA 0: SIM DISK");
  EXPECT_FALSE(CopyFromPhysical(0x200000, Text, 4));  // nothing backs it

  // The module writes priorities, then boots: both are recorded.
  Bbs[1].BootPriority = 0;
  // Plain writes through the pointer are enough: GetBbsInfo gave out the BIOS's own table, and the
  // boot record below picks these values up.
  Bbs[2].BootPriority = 1;
  auto Node = sim::DeviceNodeFromText("BBS(HD,SATA 0: SIM DISK,0x0)");
  UINT16 Index = 1;
  // With no OnLegacyBoot hook set the boot fails and returns, which lets the test go on to look at
  // the record.
  EXPECT_EQ(L->LegacyBoot(L, reinterpret_cast<BBS_BBS_DEVICE_PATH *>(Node.data()), sizeof(Index), &Index),
            EFI_DEVICE_ERROR);
  ASSERT_EQ(Bios.Boots().size(), 1u);
  EXPECT_EQ(Bios.Boots()[0].BootOption, Node);
  // The load options are kept as raw bytes, so the UINT16 index 1 shows up as 1, 0.
  EXPECT_EQ(Bios.Boots()[0].LoadOptions, (std::vector<uint8_t>{1, 0}));
  EXPECT_EQ(Bios.Boots()[0].Priorities, (std::vector<UINT16>{BBS_IGNORE_ENTRY, 0, 1}));

  // A boot that works never comes back.
  Bios.OnLegacyBoot = [&](const sim::LegacyBootRecord &) -> EFI_STATUS { fw.Hang("legacy operating system running"); };
  // RunBoot catches the end of the boot. The hook has no return statement because Hang does not
  // come back, so a bare call would never reach the checks.
  auto Outcome = fw.RunBoot([&] { L->LegacyBoot(L, reinterpret_cast<BBS_BBS_DEVICE_PATH *>(Node.data()), 0, nullptr); });
  EXPECT_EQ(Outcome.End, sim::BootEnd::Hung);
  EXPECT_EQ(Outcome.HangReason, "legacy operating system running");
}

TEST_F(LegacyTest, OptionRomCallsAreRecorded) {
  sim::LegacyBios Bios(fw);
  EFI_LEGACY_BIOS_PROTOCOL *L = Bios.Protocol();
  // Any address will do as a ROM image here: the calls record the pointer, and the checks look at
  // that and at the flags.
  int Image = 0;
  VOID *Rom = &Image;
  UINTN Flags = 0, Size = 0;
  EXPECT_EQ(L->CheckPciRom(L, fw.ImageHandle(), &Rom, &Size, &Flags), EFI_SUCCESS);
  EXPECT_EQ(Flags, UINTN(ROM_FOUND | VALID_LEGACY_ROM));
  EXPECT_EQ(L->CheckPciRom(L, fw.ImageHandle(), nullptr, nullptr, &Flags), EFI_UNSUPPORTED);  // no ROM of its own
  UINT8 Start = 0, End = 0;
  EXPECT_EQ(L->InstallPciRom(L, fw.ImageHandle(), &Rom, &Flags, &Start, &End, nullptr, nullptr), EFI_SUCCESS);
  // Two checks and one install. The check that ended in EFI_UNSUPPORTED is recorded like the
  // others, which puts the install at index 2.
  ASSERT_EQ(Bios.RomCalls().size(), 3u);
  EXPECT_TRUE(Bios.RomCalls()[2].Install);
  EXPECT_EQ(Bios.RomCalls()[2].RomImage, &Image);
  EXPECT_EQ(L->ShadowAllLegacyOproms(L), EFI_SUCCESS);
  EXPECT_EQ(Bios.ShadowAllCalls(), 1u);
}

TEST_F(LegacyTest, RegionLocksAreTracedAgainstLowMemoryWrites) {
  sim::LowMemory Low(fw);
  sim::LegacyRegion Region(fw);
  EFI_LEGACY_REGION2_PROTOCOL *R = nullptr;
  ASSERT_EQ(gBS->LocateProtocol(&gEfiLegacyRegion2ProtocolGuid, nullptr, (VOID **)&R), EFI_SUCCESS);
  UINT32 Granularity = 0;
  const UINT8 Armed = 1;
  // 0xF8000 with length 0x85 reaches up to 0xF8084, so both addresses written below lie inside the
  // range that is opened and later locked.
  ASSERT_EQ(R->UnLock(R, 0xF8000, 0x85, &Granularity), EFI_SUCCESS);
  EXPECT_EQ(Granularity, 0x4000u);
  EXPECT_TRUE(Region.Unlocked(0xF807A));
  ASSERT_TRUE(CopyToPhysical(0xF807A, &Armed, 1));
  ASSERT_EQ(R->Lock(R, 0xF8000, 0x85, &Granularity), EFI_SUCCESS);
  EXPECT_FALSE(Region.Unlocked(0xF807A));
  EXPECT_TRUE(Region.WritesWhileLocked().empty());
  ASSERT_TRUE(CopyToPhysical(0xF807B, &Armed, 1));  // after the lock: caught
  ASSERT_EQ(Region.WritesWhileLocked().size(), 1u);
  EXPECT_EQ(Region.WritesWhileLocked()[0].Address, 0xF807Bu);
  // The late write is reported but still lands, so both bytes read 1.
  EXPECT_EQ(Low.Read(0xF807A, 2), (std::vector<uint8_t>{1, 1}));

  BOOLEAN On = TRUE;
  EXPECT_EQ(R->Decode(R, 0xE0000, 0x10000, &Granularity, &On), EFI_SUCCESS);
  // Both ranges leave the legacy region by a little: 0xBFFFF is one byte below 0xC0000, and
  // 0xFFFF0 with 0x20 runs past the 1 MB mark.
  EXPECT_EQ(R->Lock(R, 0xBFFFF, 0x10, &Granularity), EFI_INVALID_PARAMETER);
  EXPECT_EQ(R->Lock(R, 0xFFFF0, 0x20, &Granularity), EFI_INVALID_PARAMETER);
  // UnLock, Lock and Decode: the two refused Locks are not recorded.
  ASSERT_EQ(Region.Calls().size(), 3u);
  EXPECT_EQ(Region.Calls()[2].What, sim::LegacyRegionCall::Decode);
  EXPECT_LT(Region.Calls()[0].Seq, Region.Calls()[1].Seq);
}

}  // namespace
