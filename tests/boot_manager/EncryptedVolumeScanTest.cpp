// The encrypted-volume boot sector test and the MBR walk, over disk images.
#include <gtest/gtest.h>

#include <vector>

#include "Disks.h"
#include "policy/EncryptedVolumeScan.h"

namespace {

using sim::EncryptedSectorFault;

TEST(EncryptedVolumeScan, BootSectorSignature) {
  struct {
    const char *Name;
    std::vector<uint8_t> Sector;
    bool Expected;
  } Cases[] = {
      {"BitLocker boot sector", sim::EncryptedVolumeBootSector(), true},
      {"nonzero UINT16 at byte 22", sim::EncryptedVolumeBootSector(EncryptedSectorFault::NonZeroSectorsPerFat),
       false},
      {"nonzero byte in 14 to 20", sim::EncryptedVolumeBootSector(EncryptedSectorFault::NonZeroReserved), false},
      {"nonzero UINT32 at byte 32", sim::EncryptedVolumeBootSector(EncryptedSectorFault::NonZeroLargeSectors), false},
      {"NTFS boot sector", sim::NtfsBootSector({}), false},
      {"zeros", std::vector<uint8_t>(512, 0), false},
  };
  for (auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    ASSERT_EQ(Case.Sector.size(), ENCRYPTED_VOLUME_SECTOR_SIZE);
    EXPECT_EQ(IsEncryptedVolumeBootSector(Case.Sector.data()), Case.Expected);
  }
  EXPECT_FALSE(IsEncryptedVolumeBootSector(nullptr));
}

struct Disk {
  sim::DiskImage Image;
  std::vector<uint64_t> Reads;
};

EFI_STATUS ReadSector(VOID *Context, UINT64 Lba, UINT8 *Sector) {
  auto &D = *static_cast<Disk *>(Context);
  D.Reads.push_back(Lba);
  if (Lba >= D.Image.Blocks()) {
    return EFI_INVALID_PARAMETER;
  }
  auto Block = D.Image.Block(Lba);
  std::copy(Block.begin(), Block.end(), Sector);
  return EFI_SUCCESS;
}

bool Scan(Disk &D) {
  std::vector<uint8_t> Sector0 = D.Image.Read(0, 512);
  std::vector<uint8_t> Scratch(512);
  return ScanMbrForEncryptedVolume(Sector0.data(), ReadSector, &D, Scratch.data());
}

TEST(EncryptedVolumeScan, FindsTheVolumeAtAPartitionStart) {
  Disk D{sim::MbrDisk(4096, {{0x07, 2048, 1024}, {0x07, 3072, 1024}})};
  D.Image.Write(3072, sim::EncryptedVolumeBootSector());
  EXPECT_TRUE(Scan(D));
}

TEST(EncryptedVolumeScan, SectorZeroIsTestedWhenNoEntryIsEmpty) {
  // A volume boot record at LBA 0 in place of a partition table: its bytes at
  // 0x1C6 and on are the volume's, so no entry need read as empty.
  std::vector<uint8_t> Vbr = sim::EncryptedVolumeBootSector();
  for (int Entry = 0; Entry < 4; Entry++) {
    Vbr[0x1C6 + 16 * Entry] = uint8_t(10 + Entry);  // nonzero starting LBAs, no volume there
  }
  Disk Full{sim::BlankDisk(64)};
  Full.Image.Write(0, Vbr);
  EXPECT_TRUE(Scan(Full));
  EXPECT_EQ(Full.Reads, (std::vector<uint64_t>{10, 11, 12, 13}));

  // An empty entry starts at LBA 0: that sector is read through the entry,
  // and not tested again at the end.
  Disk Plain{sim::MbrDisk(4096, {{0x07, 2048, 1024}})};
  EXPECT_FALSE(Scan(Plain));
  EXPECT_EQ(Plain.Reads, (std::vector<uint64_t>{2048, 0, 0, 0}));
}

TEST(EncryptedVolumeScan, UnreadableEntriesAreSkipped) {
  Disk D{sim::MbrDisk(4096, {{0x07, 0xFFFFFFF0, 16}, {0x07, 2048, 16}})};
  D.Image.Write(2048, sim::EncryptedVolumeBootSector());
  EXPECT_TRUE(Scan(D));
}

}  // namespace
