// Finding a BitLocker-encrypted volume on a disk from its sectors alone: the
// partition table of the master boot record names where each volume starts,
// and an encrypted volume's boot sector carries the "-FVE-FS-" signature in
// place of a file system's. No firmware service is used here, so the walk is
// tested and fuzzed over plain bytes.
#pragma once

#include "Uefi.h"

inline constexpr UINTN ENCRYPTED_VOLUME_SECTOR_SIZE = 512;

// Reads the 512 bytes at Lba into Sector.
typedef EFI_STATUS (*DISK_SECTOR_READ)(VOID *Context, UINT64 Lba, UINT8 *Sector);

// TRUE when Sector (512 bytes) is the boot sector of an encrypted volume:
// "-FVE-FS-" at byte 3 and the fields a FAT boot sector would use there (bytes
// 14 to 20, the UINT16 at 22, the UINT32 at 32) all zero.
BOOLEAN IsEncryptedVolumeBootSector(const UINT8 *Sector);

// Sector0 is the disk's first sector. Each of the four MBR entries' starting
// LBA is read with Read into Scratch and tested; when no entry has a starting
// LBA of 0, Sector0 itself is tested last (a disk without a partition table
// that begins with a volume boot record). A failing read skips that entry.
BOOLEAN ScanMbrForEncryptedVolume(const UINT8 *Sector0, DISK_SECTOR_READ Read, VOID *Context, UINT8 *Scratch);
