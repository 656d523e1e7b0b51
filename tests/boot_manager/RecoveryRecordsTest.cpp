// The pure parts of the recovery search over bytes: where the NTFS volume
// record lies, the label search in it, and the TCG Level 0 Discovery check.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "Disks.h"
#include "recovery/RecoveryVolumeRecord.h"
#include "recovery/TcgDiscovery.h"

namespace {

// The volume starts at block 0x800 of a medium whose last block is 0xFFFFF; the expected addresses
// and the range limits below are worked out from these two.
constexpr EFI_LBA kPartition = 0x800;
constexpr EFI_LBA kLastBlock = 0xFFFFF;

struct Located {
  EFI_STATUS Status;
  EFI_LBA Lba = 0;
  UINTN Size = 0;
};

// Lba and Size stay zero unless LocateVolumeRecord writes them, so they carry a result only beside
// EFI_SUCCESS.
Located Locate(const std::vector<uint8_t> &Vbr, EFI_LBA Partition = kPartition, EFI_LBA LastBlock = kLastBlock) {
  Located L{EFI_SUCCESS};
  L.Status = LocateVolumeRecord(Vbr.data(), Vbr.size(), Partition, LastBlock, &L.Lba, &L.Size);
  return L;
}

// With the defaults a cluster is 8 x 512 = 4096 bytes and the MFT starts 4 x 8 = 32 sectors into
// the volume, which is block 0x820 for kPartition.
std::vector<uint8_t> BootSector(uint8_t ClustersPerRecord, uint8_t SectorsPerCluster = 8, uint64_t MftCluster = 4,
                                uint16_t BytesPerSector = 512) {
  sim::NtfsVolume V;
  V.ClustersPerRecord = ClustersPerRecord;
  V.SectorsPerCluster = SectorsPerCluster;
  V.MftCluster = MftCluster;
  V.BytesPerSector = BytesPerSector;
  return sim::NtfsBootSector(V);
}

// Writes the low bytes of Value little-endian, the order of NTFS fields: 0x1234 in two bytes
// becomes 0x34, 0x12. Offset + Bytes must not pass the end of the vector, as the index is
// unchecked, and Bytes may be at most 8, the width of Value.
void Put(std::vector<uint8_t> &B, size_t Offset, uint64_t Value, size_t Bytes) {
  for (size_t I = 0; I < Bytes; I++) {
    B[Offset + I] = uint8_t(Value >> (8 * I));
  }
}

// The record size byte is signed, and a negative value is a power of two in bytes: 0xF6 is -10, so
// a record has 1024 bytes or two sectors, and record 3 starts at 0x820 + 6 = 0x826. 0xEA is -22,
// exactly 4 MiB, and 0xE9 is one doubling too many. The largest positive product, 127 x 255 x 512
// = 16581120 bytes, is over the same limit.
TEST(RecoveryVolumeRecord, Location) {
  // Base = partition + MFT cluster x sectors per cluster; record 3 lies three
  // records behind it.
  const EFI_LBA Base = kPartition + 4 * 8;
  struct {
    const char *Name;
    std::vector<uint8_t> Vbr;
    EFI_STATUS Status;
    EFI_LBA Lba;
    UINTN Size;
  } Cases[] = {
      {"1024-byte records as NTFS formats them (0xF6)", BootSector(0xF6), EFI_SUCCESS, Base + 3 * 2, 1024},
      {"4096-byte records (0xF4)", BootSector(0xF4), EFI_SUCCESS, Base + 3 * 8, 4096},
      {"records smaller than a sector (0xF8, 256 bytes)", BootSector(0xF8), EFI_SUCCESS, Base, 256},
      {"4 MiB records, the largest (0xEA)", BootSector(0xEA), EFI_SUCCESS, Base + 3 * 8192, 0x400000},
      // A positive value counts clusters: one record is that many clusters.
      {"one cluster per record", BootSector(0x01), EFI_SUCCESS, Base + 3 * 8, 4096},
      {"two clusters of one sector", BootSector(0x02, 1), EFI_SUCCESS, kPartition + 4 + 3 * 2, 1024},
      {"a record larger than 4 MiB (0xE9)", BootSector(0xE9), EFI_NOT_FOUND, 0, 0},
      {"0x80 would need a shift by 128", BootSector(0x80), EFI_NOT_FOUND, 0, 0},
      {"zero clusters per record", BootSector(0x00), EFI_NOT_FOUND, 0, 0},
      {"127 clusters of 255 sectors is above 4 MiB", BootSector(0x7F, 255), EFI_NOT_FOUND, 0, 0},
      {"zero sectors per cluster", BootSector(0xF6, 0), EFI_INVALID_PARAMETER, 0, 0},
  };
  for (auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Located L = Locate(Case.Vbr);
    EXPECT_EQ(L.Status, Case.Status);
    // The zeros in the failing rows are fillers; what the outputs hold after an error is left
    // open.
    if (Case.Status == EFI_SUCCESS) {
      EXPECT_EQ(L.Lba, Case.Lba);
      EXPECT_EQ(L.Size, Case.Size);
    }
  }
}

// Each row damages one field of a valid sector. Cluster 0x2000000000000000 times 8 is 2 to the
// 64th, which wraps to 0 and would look like a record near the volume's start. The last row works
// out to cluster 0x1FEFF: 0x800 + 0xFF7F8 + 6 = 0xFFFFE, so the two-sector record ends exactly on
// the last block, 0xFFFFF.
TEST(RecoveryVolumeRecord, HostileBootRecords) {
  struct {
    const char *Name;
    size_t Offset;
    uint64_t Value;
    size_t Bytes;
    EFI_STATUS Status;
  } Cases[] = {
      {"a high byte behind the value at 0x40", 0x41, 0x01, 1, EFI_NOT_FOUND},
      {"zero bytes per sector", 0x0B, 0, 2, EFI_INVALID_PARAMETER},
      {"an MFT cluster whose product overflows", 0x30, 0x2000000000000000ULL, 8, EFI_NOT_FOUND},
      {"an MFT cluster past the medium", 0x30, kLastBlock / 8, 8, EFI_NOT_FOUND},
      {"the largest MFT cluster that still fits", 0x30, (kLastBlock - kPartition - 6) / 8, 8, EFI_SUCCESS},
  };
  for (auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // A fresh sector for each row keeps the damage of one row out of the next.
    std::vector<uint8_t> Vbr = BootSector(0xF6);
    Put(Vbr, Case.Offset, Case.Value, Case.Bytes);
    EXPECT_EQ(Locate(Vbr).Status, Case.Status);
  }
  // Base plus the partition start wraps around.
  EXPECT_EQ(Locate(BootSector(0xF6), ~0ULL - 10, ~0ULL).Status, EFI_NOT_FOUND);
  // Too short to hold the fields up to 0x41.
  std::vector<uint8_t> Short = BootSector(0xF6);
  // A size of 0x41 leaves offsets 0 to 0x40, so the size byte is present but the byte behind it is
  // not.
  Short.resize(0x41);
  EXPECT_EQ(Locate(Short).Status, EFI_NOT_FOUND);
  // All pointers are null at once, so this fixes the status but not which argument is refused
  // first.
  EXPECT_EQ(LocateVolumeRecord(nullptr, 0, kPartition, kLastBlock, nullptr, nullptr), EFI_INVALID_PARAMETER);
}

std::vector<uint8_t> VolumeRecord(const std::u16string &Label) {
  sim::NtfsVolume V;
  V.Label = Label;
  return sim::NtfsVolumeRecord(V);
}

// The label is 11 characters, 22 bytes, and its terminator makes it 24. Padding supplies that
// terminator, while the twelfth character X fills the same two bytes and breaks the match. The
// comparison is by bytes, hence the lower-case row.
TEST(RecoveryVolumeRecord, LabelSearch) {
  struct {
    const char *Name;
    std::vector<uint8_t> Buffer;
    bool Found;
  } Cases[] = {
      // The attribute value is padded with zeros to 8 bytes: the terminator.
      {"the label in the $VOLUME_NAME attribute", VolumeRecord(u"OQ_RECOVERY"), true},
      {"the label followed by another character", VolumeRecord(u"OQ_RECOVERYX"), false},
      {"another label", VolumeRecord(u"WINDOWS"), false},
      {"lower case", VolumeRecord(u"oq_recovery"), false},
  };
  for (auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    EXPECT_EQ(HasRecoveryVolumeLabel(Case.Buffer.data(), Case.Buffer.size()), Case.Found);
  }

  // At any byte offset, as long as all 24 bytes lie inside the buffer.
  std::vector<uint8_t> Label(RECOVERY_VOLUME_LABEL_SIZE);
  std::memcpy(Label.data(), RECOVERY_VOLUME_LABEL, RECOVERY_VOLUME_LABEL_SIZE);
  // Offsets 1 and 7 would be missed by a search that steps by whole characters or by 8 bytes.
  for (size_t Offset : {size_t(0), size_t(1), size_t(7)}) {
    std::vector<uint8_t> Buffer(Offset, 0xAA);
    Buffer.insert(Buffer.end(), Label.begin(), Label.end());
    EXPECT_TRUE(HasRecoveryVolumeLabel(Buffer.data(), Buffer.size())) << Offset;
    // The byte cut off is still in memory and still correct, so a search that reads past the given
    // size would wrongly succeed here.
    EXPECT_FALSE(HasRecoveryVolumeLabel(Buffer.data(), Buffer.size() - 1)) << Offset;
  }
  EXPECT_FALSE(HasRecoveryVolumeLabel(nullptr, 0));
}

// A Level 0 Discovery answer: the 48-byte header, the TPer descriptor and the
// Locking descriptor with its feature byte.
std::vector<uint8_t> Discovery(std::optional<uint8_t> LockingFeatures, uint8_t LockingVersion = 1) {
  std::vector<uint8_t> R(TCG_DISCOVERY_RESPONSE_SIZE, 0);
  R[3] = 0x88;  // length of the parameter data (big-endian)
  R[48] = 0x00;
  R[49] = 0x01;  // TPer feature
  R[50] = 0x10;
  // The 12 bytes counted here follow the 4-byte descriptor header, so the next descriptor starts
  // at 48 + 4 + 12 = 64.
  R[51] = 0x0C;
  if (LockingFeatures) {
    R[64] = 0x00;
    R[65] = 0x02;  // Locking feature
    // The version sits in the high four bits: 1 becomes 0x10 and 2 becomes 0x20.
    R[66] = uint8_t(LockingVersion << 4);
    R[67] = 0x0C;
    R[68] = *LockingFeatures;
  }
  return R;
}

// Bit 0 means supported and bit 1 enabled, and both are required. Bit 2, locked at present, does
// not matter: 0x03 and 0x07 give the same answer.
TEST(TcgDiscovery, LockingEnabled) {
  struct {
    const char *Name;
    std::vector<uint8_t> Response;
    bool Locked;
  } Cases[] = {
      {"supported and enabled", Discovery(0x03), true},
      {"supported, enabled and locked", Discovery(0x07), true},
      {"supported, not enabled", Discovery(0x01), false},
      {"enabled bit without support", Discovery(0x02), false},
      {"version 2 descriptor", Discovery(0x03, 2), false},
      {"no Locking descriptor", Discovery(std::nullopt), false},
      {"an empty answer", std::vector<uint8_t>(TCG_DISCOVERY_RESPONSE_SIZE, 0), false},
  };
  for (auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    EXPECT_EQ(DiscoveryReportsLockingEnabled(Case.Response.data(), Case.Response.size()), Case.Locked);
  }
  // Byte 68 must lie inside the answer.
  std::vector<uint8_t> Locked = Discovery(0x03);
  // 69 bytes is the shortest answer that includes byte 68. The size passed in decides, although
  // the header still announces 0x88 bytes of data.
  EXPECT_TRUE(DiscoveryReportsLockingEnabled(Locked.data(), 69));
  EXPECT_FALSE(DiscoveryReportsLockingEnabled(Locked.data(), 68));
  EXPECT_FALSE(DiscoveryReportsLockingEnabled(nullptr, 512));
}

}  // namespace
