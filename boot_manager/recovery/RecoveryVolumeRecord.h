// Recognising the recovery partition of an MBR disk by its NTFS volume
// label. The label lives in file record 3 of the master file table ($Volume);
// the volume boot record says where the table starts and how large a record
// is. No firmware service is used here, so both steps are tested and fuzzed
// over plain bytes.
#pragma once

#include "Uefi.h"

// The label the factory gives the recovery partition, searched as CHAR16 text
// followed by its 0x0000 terminator (24 bytes); alignas(CHAR16) as the
// names in VendorVariables.h.
alignas(CHAR16) inline constexpr CHAR16 RECOVERY_VOLUME_LABEL[] = u"OQ_RECOVERY";
inline constexpr UINTN RECOVERY_VOLUME_LABEL_SIZE = sizeof(RECOVERY_VOLUME_LABEL);
static_assert(RECOVERY_VOLUME_LABEL_SIZE == 24);

// Record sizes above this are not NTFS's and are never read.
inline constexpr UINTN VOLUME_RECORD_MAX_SIZE = 0x400000;

// The fields of the NTFS volume boot record that the search reads.
inline constexpr UINTN NTFS_BYTES_PER_SECTOR_OFFSET = 0x0B;     // UINT16
inline constexpr UINTN NTFS_SECTORS_PER_CLUSTER_OFFSET = 0x0D;  // UINT8
inline constexpr UINTN NTFS_MFT_CLUSTER_OFFSET = 0x30;          // UINT64
inline constexpr UINTN NTFS_CLUSTERS_PER_RECORD_OFFSET = 0x40;  // UINT16 (a signed byte and a zero byte)
inline constexpr UINT64 NTFS_VOLUME_RECORD_NUMBER = 3;

// Where file record 3 lies for the volume boot record Vbr (VbrSize bytes)
// read at PartitionLba, on a medium whose last block is LastBlock. On success
// *Lba is the record's first sector and *RecordSize its size in bytes.
//
// The value V at 0x40 is a signed byte in NTFS: from 0x80 the record is
// 2^(0x100 - V) bytes, below it is a count of clusters, so the record is V
// clusters long. A V whose high byte is not zero, or a record of 0 bytes or
// above VOLUME_RECORD_MAX_SIZE, is EFI_NOT_FOUND before any shift or product
// is formed; so is an LBA that overflows or lies past LastBlock, and a record
// that is too short to hold the fields. Zero sectors per cluster or bytes per
// sector is EFI_INVALID_PARAMETER.
EFI_STATUS LocateVolumeRecord(const UINT8 *Vbr, UINTN VbrSize, EFI_LBA PartitionLba, EFI_LBA LastBlock, EFI_LBA *Lba,
                              UINTN *RecordSize);

// TRUE when the 24 bytes of RECOVERY_VOLUME_LABEL with its terminator occur
// anywhere in Buffer, at any byte offset (an NTFS attribute value need not be
// CHAR16-aligned within what was read).
BOOLEAN HasRecoveryVolumeLabel(const UINT8 *Buffer, UINTN Size);
