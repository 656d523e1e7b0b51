// The MBR recovery target: the disk whose NTFS (0x07) or Linux (0x83)
// partition carries the "OQ_RECOVERY" volume label. Its starting LBA goes to
// the legacy recovery request, which the platform's legacy boot path reads.
#include "ByteReader.h"
#include "DevicePathLib.h"
#include "MemoryAllocationLib.h"
#include "PoolPtr.h"
#include "Protocol/BlockIo.h"
#include "Protocol/DiskInfo.h"
#include "Protocol/StorageSecurityCommand.h"
#include "ProtocolLookup.h"
#include "UefiBootServicesTableLib.h"
#include "VendorVariables.h"
#include "recovery/Recovery.h"
#include "recovery/RecoverySearch.h"
#include "recovery/RecoveryVolumeRecord.h"

namespace {

constexpr UINTN kMbrSize = 512;
constexpr UINTN kMbrEntryCount = 4;
constexpr UINTN kMbrEntryOffset = 0x1BE;
constexpr UINTN kMbrEntrySize = 16;
constexpr UINTN kMbrEntryTypeOffset = 4;      // 0x1C2 for entry 0
constexpr UINTN kMbrEntryStartLbaOffset = 8;  // 0x1C6 for entry 0
static_assert(kMbrEntryOffset + kMbrEntryCount * kMbrEntrySize <= kMbrSize);

constexpr UINT8 kNtfsPartition = 0x07;
constexpr UINT8 kLinuxPartition = 0x83;

// Media whose blocks are larger than a volume record are not disks this
// search understands; the bound keeps every buffer below it.
constexpr UINT32 kMaxBlockSize = VOLUME_RECORD_MAX_SIZE;

// A disk the search can read: its block I/O and the media's geometry.
struct Disk {
  EFI_BLOCK_IO_PROTOCOL *BlockIo;
  UINT32 BlockSize;
  UINT32 MediaId;
  EFI_LBA LastBlock;
};

// Reads Size bytes (whole blocks) at Lba into a new pool buffer.
UINT8 *ReadAt(const Disk &D, EFI_LBA Lba, UINTN Size) {
  PoolPtr<UINT8> Buffer((UINT8 *)AllocatePool(Size));
  if (!Buffer || EFI_ERROR(D.BlockIo->ReadBlocks(D.BlockIo, D.MediaId, Lba, Size, Buffer.get()))) {
    return NULL;
  }
  return Buffer.release();
}

// TRUE when the partition starting at StartLba is the recovery partition.
BOOLEAN IsRecoveryPartition(const Disk &D, EFI_LBA StartLba) {
  PoolPtr<UINT8> BootRecord(ReadAt(D, StartLba, D.BlockSize));
  if (!BootRecord) {
    return FALSE;
  }
  EFI_LBA RecordLba;
  UINTN RecordSize;
  if (EFI_ERROR(LocateVolumeRecord(BootRecord.get(), D.BlockSize, StartLba, D.LastBlock, &RecordLba, &RecordSize))) {
    return FALSE;
  }
  BootRecord.reset();
  // At least one block, and whole blocks: a record smaller than a block sits
  // at the start of it. Both sizes are bounded, so the sum cannot wrap.
  UINTN ReadSize = RecordSize > D.BlockSize ? RecordSize : D.BlockSize;
  ReadSize = (ReadSize + D.BlockSize - 1) / D.BlockSize * D.BlockSize;
  PoolPtr<UINT8> Record(ReadAt(D, RecordLba, ReadSize));
  return Record && HasRecoveryVolumeLabel(Record.get(), ReadSize);
}

// Looks through the MBR of the disk for the recovery partition; on success
// *StartLba is its first block.
BOOLEAN FindRecoveryPartition(const Disk &D, UINT32 *StartLba) {
  PoolPtr<UINT8> Mbr(ReadAt(D, 0, D.BlockSize));
  if (!Mbr) {
    return FALSE;
  }
  ByteReader Table(Mbr.get(), D.BlockSize);
  for (UINTN Index = 0; Index < kMbrEntryCount; Index++) {
    UINTN Entry = kMbrEntryOffset + Index * kMbrEntrySize;
    UINT8 Type;
    UINT32 Start;
    if (!Table.Read(Entry + kMbrEntryTypeOffset, &Type) || !Table.Read(Entry + kMbrEntryStartLbaOffset, &Start)) {
      return FALSE;
    }
    // An entry starting at LBA 0 would make the MBR its own boot record.
    if (Start == 0 || (Type != kNtfsPartition && Type != kLinuxPartition) || Start > D.LastBlock) {
      continue;
    }
    if (IsRecoveryPartition(D, Start)) {
      *StartLba = Start;
      return TRUE;
    }
  }
  return FALSE;
}

// The block I/O of a handle the search may read, or FALSE. A handle
// qualifies when its disk information opens or it has none.
BOOLEAN OpenDisk(EFI_HANDLE Handle, Disk *D) {
  VOID *DiskInfo = NULL;
  EFI_STATUS Status = gBS->HandleProtocol(Handle, &gEfiDiskInfoProtocolGuid, &DiskInfo);
  if (EFI_ERROR(Status) && Status != EFI_UNSUPPORTED) {
    return FALSE;
  }
  auto *BlockIo = HandleInterface<EFI_BLOCK_IO_PROTOCOL>(Handle, &gEfiBlockIoProtocolGuid);
  if (BlockIo == NULL || BlockIo->Media == NULL) {
    return FALSE;
  }
  D->BlockIo = BlockIo;
  D->BlockSize = BlockIo->Media->BlockSize;
  D->MediaId = BlockIo->Media->MediaId;
  D->LastBlock = BlockIo->Media->LastBlock;
  return TRUE;
}

BOOLEAN IsReadable(const Disk &D) { return D.BlockSize >= kMbrSize && D.BlockSize <= kMaxBlockSize; }

// A disk that may stand in when no partition carries the label: one that
// speaks the storage security command protocol and is not a GPT partition.
BOOLEAN IsFallbackDisk(EFI_HANDLE Handle) {
  return !IsGptPartitionPath(DevicePathFromHandle(Handle)) &&
         HandleHasProtocol(Handle, &gEfiStorageSecurityCommandProtocolGuid);
}

}  // namespace

BOOLEAN FindMbrRecoveryTarget() {
  SetLegacyRecoveryRequest(LegacyRecoveryClear, 0);

  EFI_HANDLE Fallback = NULL;
  EFI_HANDLE Found = FindHandle(&gEfiBlockIoProtocolGuid, [&](EFI_HANDLE Handle) -> BOOLEAN {
    Disk D;
    if (!OpenDisk(Handle, &D)) {
      return FALSE;
    }
    if (Fallback == NULL && IsFallbackDisk(Handle)) {
      Fallback = Handle;
    }
    UINT32 StartLba;
    // The disk is recorded first, so that a disk that cannot be recorded
    // leaves no starting LBA behind for the fallback.
    if (!IsReadable(D) || !FindRecoveryPartition(D, &StartLba) ||
        !WriteRecoveryHandle(MBR_OS_RECOVERY_HANDLE_VARIABLE_NAME, Handle)) {
      return FALSE;
    }
    SetLegacyRecoveryRequest(LegacyRecoveryStoreLba, StartLba);
    return TRUE;
  });
  return Found != NULL || (Fallback != NULL && WriteRecoveryHandle(MBR_OS_RECOVERY_HANDLE_VARIABLE_NAME, Fallback));
}
