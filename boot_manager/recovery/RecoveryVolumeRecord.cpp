#include "recovery/RecoveryVolumeRecord.h"

#include "BaseMemoryLib.h"
#include "ByteReader.h"

namespace {

// The label's bytes as they lie on the disk: little-endian CHAR16 and the
// terminator.
struct LabelBytes {
  UINT8 Bytes[RECOVERY_VOLUME_LABEL_SIZE];
};

constexpr LabelBytes MakeLabelBytes() {
  LabelBytes L{};
  for (UINTN Index = 0; Index < RECOVERY_VOLUME_LABEL_SIZE / sizeof(CHAR16); Index++) {
    L.Bytes[2 * Index] = (UINT8)(RECOVERY_VOLUME_LABEL[Index] & 0xFF);
    L.Bytes[2 * Index + 1] = (UINT8)(RECOVERY_VOLUME_LABEL[Index] >> 8);
  }
  return L;
}

constexpr LabelBytes kLabel = MakeLabelBytes();
static_assert(kLabel.Bytes[0] == 'O' && kLabel.Bytes[1] == 0 && kLabel.Bytes[22] == 0 && kLabel.Bytes[23] == 0);

// The volume boot record up to the last field the search reads.
#pragma pack(push, 1)
struct NtfsBootRecord {
  UINT8 Before[NTFS_BYTES_PER_SECTOR_OFFSET];
  UINT16 BytesPerSector;
  UINT8 SectorsPerCluster;
  UINT8 Between[NTFS_MFT_CLUSTER_OFFSET - NTFS_SECTORS_PER_CLUSTER_OFFSET - 1];
  UINT64 MftCluster;
  UINT8 Behind[NTFS_CLUSTERS_PER_RECORD_OFFSET - NTFS_MFT_CLUSTER_OFFSET - 8];
  UINT16 ClustersPerRecord;
};
#pragma pack(pop)
static_assert(offsetof(NtfsBootRecord, BytesPerSector) == NTFS_BYTES_PER_SECTOR_OFFSET);
static_assert(offsetof(NtfsBootRecord, SectorsPerCluster) == NTFS_SECTORS_PER_CLUSTER_OFFSET);
static_assert(offsetof(NtfsBootRecord, MftCluster) == NTFS_MFT_CLUSTER_OFFSET);
static_assert(offsetof(NtfsBootRecord, ClustersPerRecord) == NTFS_CLUSTERS_PER_RECORD_OFFSET);
static_assert(sizeof(NtfsBootRecord) == 0x42);

// The largest exponent whose record still fits the bound: 2^22 = 4 MiB.
constexpr UINT32 kMaxRecordShift = 22;
static_assert((1ULL << kMaxRecordShift) == VOLUME_RECORD_MAX_SIZE);

}  // namespace

EFI_STATUS LocateVolumeRecord(const UINT8 *Vbr, UINTN VbrSize, EFI_LBA PartitionLba, EFI_LBA LastBlock, EFI_LBA *Lba,
                              UINTN *RecordSize) {
  if (Lba == NULL || RecordSize == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  NtfsBootRecord Boot;
  if (!ByteReader(Vbr, VbrSize).Read(0, &Boot)) {
    return EFI_NOT_FOUND;
  }
  UINT16 BytesPerSector = Boot.BytesPerSector;
  UINT8 SectorsPerCluster = Boot.SectorsPerCluster;
  UINT64 MftCluster = Boot.MftCluster;
  UINT16 ClustersPerRecord = Boot.ClustersPerRecord;
  if (SectorsPerCluster == 0 || BytesPerSector == 0) {
    return EFI_INVALID_PARAMETER;
  }

  EFI_LBA Base;
  if (__builtin_mul_overflow(MftCluster, (UINT64)SectorsPerCluster, &Base) ||
      __builtin_add_overflow(Base, PartitionLba, &Base)) {
    return EFI_NOT_FOUND;
  }

  UINT64 Size;
  UINT64 SectorsPerRecord;
  if (ClustersPerRecord >= 0x80) {
    // A negative byte: the record is 2^-V bytes. Anything beyond the byte
    // (0x100 and up) is not NTFS's value and has no shift.
    if (ClustersPerRecord > 0xFF || 0x100 - ClustersPerRecord > kMaxRecordShift) {
      return EFI_NOT_FOUND;
    }
    Size = 1ULL << (0x100 - ClustersPerRecord);
    SectorsPerRecord = Size / BytesPerSector;
  } else {
    // A count of clusters.
    SectorsPerRecord = (UINT64)ClustersPerRecord * SectorsPerCluster;
    Size = SectorsPerRecord * BytesPerSector;  // at most 0x7F * 0xFF * 0xFFFF, no overflow
  }
  if (Size == 0 || Size > VOLUME_RECORD_MAX_SIZE) {
    return EFI_NOT_FOUND;
  }

  EFI_LBA RecordLba;
  if (__builtin_mul_overflow(SectorsPerRecord, NTFS_VOLUME_RECORD_NUMBER, &RecordLba) ||
      __builtin_add_overflow(RecordLba, Base, &RecordLba) || RecordLba > LastBlock) {
    return EFI_NOT_FOUND;
  }
  *Lba = RecordLba;
  *RecordSize = (UINTN)Size;
  return EFI_SUCCESS;
}

BOOLEAN HasRecoveryVolumeLabel(const UINT8 *Buffer, UINTN Size) {
  if (Buffer == NULL || Size < RECOVERY_VOLUME_LABEL_SIZE) {
    return FALSE;
  }
  for (UINTN Offset = 0; Offset <= Size - RECOVERY_VOLUME_LABEL_SIZE; Offset++) {
    if (Buffer[Offset] == kLabel.Bytes[0] &&
        CompareMem(Buffer + Offset, kLabel.Bytes, RECOVERY_VOLUME_LABEL_SIZE) == 0) {
      return TRUE;
    }
  }
  return FALSE;
}
