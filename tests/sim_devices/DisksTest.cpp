// The disk fixtures write what real disks hold: checked here field by field
// against the on-disk formats, independently of the code that reads them.

#include <cstring>

#include "Bytes.h"
#include "Disks.h"
#include "SimTest.h"

namespace {

// Pure byte formats, on the fixture all host tests share (its leak check).
class DisksTest : public sim::SimTest {};

// Assembles N little-endian bytes into a number whatever the host's byte order: 00 08 gives 0x800.
// N may be at most 8. Each byte is widened before the shift, since a shift by 32 or more would not
// fit an int.
uint64_t Le(const uint8_t *P, size_t N) {
  uint64_t V = 0;
  for (size_t I = 0; I < N; I++) V |= uint64_t(P[I]) << (8 * I);
  return V;
}

// The standard check value of CRC-32, taken over the nine ASCII digits.
TEST_F(DisksTest, Crc32IsTheIeeeOne) { EXPECT_EQ(sim::Crc32("123456789", 9), 0xCBF43926u); }

// Checks the protective MBR first, then both GPT headers with one shared routine, as they differ
// only in their positions.
TEST_F(DisksTest, GptDiskHasProtectiveMbrHeadersWithCrcsAndEntries) {
  sim::GptOptions O{.DiskGuid = sim::GuidFromText("11111111-2222-3333-4444-555555555555")};
  EFI_GUID Unique = sim::GuidFromText("aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee");
  const uint64_t First = sim::GptFirstUsableLba(O);
  sim::DiskImage D = sim::GptDisk(1000, {{sim::kEspPartitionType, Unique, First, First + 99, u"EFI system", 1}}, O);

  auto Mbr = D.Block(0);
  // The first MBR entry starts at 0x1BE, so its type is at 0x1C2, its start at 0x1C6 and its
  // length at 0x1CA. The protective entry covers everything after the MBR: 999 blocks from block
  // 1.
  EXPECT_EQ(Mbr[0x1C2], 0xEE);
  EXPECT_EQ(Le(&Mbr[0x1C6], 4), 1u);
  EXPECT_EQ(Le(&Mbr[0x1CA], 4), 999u);
  EXPECT_EQ(Mbr[0x1FE], 0x55);
  EXPECT_EQ(Mbr[0x1FF], 0xAA);

  // Entries is where this header's own copy of the partition array begins; My and Alternate trade
  // places between the two headers.
  auto CheckHeader = [&](uint64_t Lba, uint64_t My, uint64_t Alternate, uint64_t Entries) {
    // A copy, because the CRC field is cleared below and the image itself must stay unchanged.
    std::vector<uint8_t> H(D.Block(Lba).begin(), D.Block(Lba).begin() + 92);
    EXPECT_EQ(std::string((char *)H.data(), 8), "EFI PART");
    EXPECT_EQ(Le(&H[8], 4), 0x00010000u);
    EXPECT_EQ(Le(&H[12], 4), 92u);
    // Saved before the field is cleared: the header's CRC is computed with its own field as zero.
    uint32_t Crc = uint32_t(Le(&H[16], 4));
    std::memset(&H[16], 0, 4);
    EXPECT_EQ(sim::Crc32(H.data(), 92), Crc);
    EXPECT_EQ(Le(&H[24], 8), My);
    EXPECT_EQ(Le(&H[32], 8), Alternate);
    EXPECT_EQ(Le(&H[40], 8), First);
    // The backup header takes the last block, 999, and its array the 32 blocks before it, since
    // 128 entries of 128 bytes fill 32 blocks of 512. That leaves 966 as the last usable block.
    EXPECT_EQ(Le(&H[48], 8), 999u - 1 - 32);
    EXPECT_EQ(std::memcmp(&H[56], &O.DiskGuid, 16), 0);
    EXPECT_EQ(Le(&H[72], 8), Entries);
    EXPECT_EQ(Le(&H[80], 4), 128u);
    EXPECT_EQ(Le(&H[84], 4), 128u);
    auto Array = D.Read(Entries, 128 * 128);
    EXPECT_EQ(sim::Crc32(Array.data(), Array.size()), Le(&H[88], 4));
    EXPECT_EQ(std::memcmp(&Array[0], &sim::kEspPartitionType, 16), 0);
    EXPECT_EQ(std::memcmp(&Array[16], &Unique, 16), 0);
    EXPECT_EQ(Le(&Array[32], 8), First);
    EXPECT_EQ(Le(&Array[40], 8), First + 99);
    EXPECT_EQ(Le(&Array[48], 8), 1u);
    EXPECT_EQ(Array[56], 'E');
    EXPECT_EQ(Array[56 + 2 * 10], 0);  // the name is NUL-padded
    EXPECT_EQ(Array[128], 0);          // the next entry is unused
  };
  CheckHeader(1, 1, 999, 2);
  // The backup array starts at 967 and ends at 998, right before its header.
  CheckHeader(999, 999, 1, 999 - 32);
}

// Entries are 16 bytes apart, so the second and third are read at the first one's offsets plus 16
// and 32.
TEST_F(DisksTest, MbrDiskHoldsItsEntries) {
  sim::DiskImage D = sim::MbrDisk(4096, {{0x07, 2048, 1000, true}, {0x83, 3048, 1000}}, 0xCAFEF00D);
  auto S = D.Block(0);
  EXPECT_EQ(Le(&S[0x1B8], 4), 0xCAFEF00Du);
  // The active flag, from the true in the first entry.
  EXPECT_EQ(S[0x1BE], 0x80);
  EXPECT_EQ(S[0x1C2], 0x07);
  EXPECT_EQ(Le(&S[0x1C6], 4), 2048u);
  EXPECT_EQ(Le(&S[0x1CA], 4), 1000u);
  EXPECT_EQ(S[0x1C2 + 16], 0x83);
  EXPECT_EQ(Le(&S[0x1C6 + 16], 4), 3048u);
  // No third partition was given, so its entry must be empty.
  EXPECT_EQ(Le(&S[0x1C6 + 32], 4), 0u);
}

TEST_F(DisksTest, NtfsVolumeRecordSitsWhereTheBootSectorSays) {
  struct Case {
    // Read as a signed byte. A positive value counts clusters: 1 cluster of 8 sectors is 4096
    // bytes. A negative one is a power of two: 0xF6 is -10, so 2^10 = 1024 bytes.
    uint8_t ClustersPerRecord;
    size_t RecordSize;
  };
  for (Case C : {Case{0xF6, 1024}, Case{0x01, 4096}}) {
    sim::NtfsVolume V{.SectorsPerCluster = 8, .MftCluster = 4, .ClustersPerRecord = C.ClustersPerRecord,
                      .Label = u"OQ_RECOVERY"};
    ASSERT_EQ(sim::NtfsRecordSize(V), C.RecordSize);
    sim::DiskImage D = sim::BlankDisk(2048 + 0x10000);
    sim::WriteNtfsVolume(D, 2048, V);
    auto Boot = D.Block(2048);
    EXPECT_EQ(std::string((char *)&Boot[3], 8), "NTFS    ");
    EXPECT_EQ(Le(&Boot[0x0B], 2), 512u);
    EXPECT_EQ(Boot[0x0D], 8);
    EXPECT_EQ(Le(&Boot[0x30], 8), 4u);
    EXPECT_EQ(Boot[0x40], C.ClustersPerRecord);
    // Record 3 of the MFT: MFT start + 3 records.
    uint64_t Byte = 2048ull * 512 + 4 * 8 * 512 + 3 * C.RecordSize;
    // For 1024-byte records the offset is 1048576 + 16384 + 3072 = 1068032; for 4096-byte records
    // the last term is 12288, giving 1077248.
    const uint8_t *R = D.Bytes.data() + Byte;
    EXPECT_EQ(std::string((const char *)R, 4), "FILE");
    std::u16string Label = u"OQ_RECOVERY";
    // The label as UTF-16LE, built by hand. A zero high byte is enough because the label is plain
    // ASCII.
    std::vector<uint8_t> Needle;
    for (char16_t Ch : Label) {
      Needle.push_back(uint8_t(Ch));
      Needle.push_back(0);
    }
    Needle.insert(Needle.end(), {0, 0});  // the label is followed by 0x0000
    auto Found = std::search(R, R + C.RecordSize, Needle.begin(), Needle.end());
    EXPECT_NE(Found, R + C.RecordSize);
  }
  // A longer label does not end right after "OQ_RECOVERY".
  sim::NtfsVolume Longer{.Label = u"OQ_RECOVERY2"};
  auto R = sim::NtfsVolumeRecord(Longer);
  // The end of the shorter label: 'Y' followed by a zero character. In the longer label '2' comes
  // after the 'Y', so a search that includes the terminator tells the two apart.
  std::vector<uint8_t> Needle = {'Y', 0, 0, 0};
  EXPECT_EQ(std::search(R.begin(), R.end(), Needle.begin(), Needle.end()), R.end());
}

TEST_F(DisksTest, EncryptedVolumeSectorsCarryTheSignatureAndBreakOneFieldEach) {
  using F = sim::EncryptedSectorFault;
  for (F Fault : {F::None, F::NonZeroSectorsPerFat, F::NonZeroReserved, F::NonZeroLargeSectors}) {
    auto S = sim::EncryptedVolumeBootSector(Fault);
    EXPECT_EQ(std::string((char *)&S[3], 8), "-FVE-FS-");
    // Covers bytes 14 to 20, 22 to 23 and 32 to 35. Byte 21 lies between them and is left out, as
    // it holds the media descriptor and need not be zero.
    bool ZeroFields = std::all_of(S.begin() + 14, S.begin() + 21, [](uint8_t B) { return B == 0; }) &&
                      Le(&S[22], 2) == 0 && Le(&S[32], 4) == 0;
    EXPECT_EQ(ZeroFields, Fault == F::None);
  }
}

TEST_F(DisksTest, ElToritoMediaNamesAChecksummedCatalog) {
  // 0x88 marks the entry as bootable and 0x00 as not bootable; the rest of the structure has to be
  // valid either way.
  for (uint8_t Indicator : {uint8_t(0x88), uint8_t(0x00)}) {
    sim::DiskImage D = sim::ElToritoMedia({.CatalogLba = 23, .BootIndicator = Indicator});
    EXPECT_EQ(D.BlockSize, 2048u);
    // ISO 9660 volume descriptors start at sector 16: primary, boot record, then the terminator of
    // type 255.
    auto Pvd = D.Block(16);
    EXPECT_EQ(Pvd[0], 1);
    EXPECT_EQ(std::string((char *)&Pvd[1], 5), "CD001");
    auto Brvd = D.Block(17);
    EXPECT_EQ(Brvd[0], 0);
    EXPECT_EQ(std::string((char *)&Brvd[1], 5), "CD001");
    EXPECT_EQ(std::string((char *)&Brvd[7], 23), "EL TORITO SPECIFICATION");
    // The boot record names the catalog's sector here, and it must be the CatalogLba asked for.
    EXPECT_EQ(Le(&Brvd[71], 4), 23u);
    EXPECT_EQ(D.Block(18)[0], 255);
    auto Cat = D.Block(23);
    EXPECT_EQ(Cat[0], 1);
    // The sixteen words of the validation entry must add up to 0 modulo 65536, so the sum is cut
    // to 16 bits after each step.
    uint16_t Sum = 0;
    for (int I = 0; I < 32; I += 2) Sum = uint16_t(Sum + Le(&Cat[I], 2));
    EXPECT_EQ(Sum, 0);
    EXPECT_EQ(Cat[30], 0x55);
    EXPECT_EQ(Cat[31], 0xAA);
    // The boot entry follows the 32-byte validation entry, so the indicator lies outside the
    // checksum.
    EXPECT_EQ(Cat[32], Indicator);
  }
  auto Data = sim::ElToritoMedia({.BootRecord = false});
  EXPECT_EQ(Data.Block(17)[0], 255);  // a data disc: the terminator follows the primary descriptor
}

TEST_F(DisksTest, TcgDiscoveryReportsTheLockingFeature) {
  auto R = sim::TcgLevel0Discovery({.Locking = true, .LockingEnabled = true, .Locked = false});
  ASSERT_EQ(R.size(), 512u);
  // Big-endian, unlike the disk formats above. The length does not count its own 4 bytes, hence 48
  // + 32 - 4 = 76.
  uint32_t Length = uint32_t(R[0]) << 24 | R[1] << 16 | R[2] << 8 | R[3];
  EXPECT_EQ(Length, 48u + 32u - 4u);
  // The 48-byte header and one 16-byte feature descriptor come first, so the locking descriptor
  // starts at 64.
  size_t Locking = 48 + 16;
  EXPECT_EQ(R[Locking] << 8 | R[Locking + 1], 0x0002);
  EXPECT_EQ(R[Locking + 4] & 0x07, 0x03);  // supported, enabled, not locked
  auto None = sim::TcgLevel0Discovery({.Locking = false});
  EXPECT_EQ(None[48 + 16], 0);
}

TEST_F(DisksTest, DiskInformationDataUsesTheBusFormats) {
  auto Id = sim::AtaIdentify("SIM DISK", "S1");
  EXPECT_EQ(Id.size(), 512u);
  EXPECT_EQ(Id[27 * 2], 'I');  // "SI" stored as 'I','S'
  EXPECT_EQ(Id[27 * 2 + 1], 'S');
  auto Inq = sim::ScsiInquiry(0x05, "OQ", "DVD-ROM", "1.0", true, 36);
  EXPECT_EQ(Inq.size(), 36u);
  // The top bit of byte 1 says that the medium is removable, from the true passed above.
  EXPECT_EQ(Inq[1], 0x80);
  // The product field is 16 bytes, so the 7 characters are followed by 9 spaces.
  EXPECT_EQ(std::string((char *)&Inq[16], 16), "DVD-ROM         ");
}

}  // namespace
