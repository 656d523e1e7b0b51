/*
 * Walks the four MBR entries through the caller's read callback and judges each sector it gets by
 * fixed bytes at fixed offsets. The first match ends the walk. Only when all four entries fail,
 * and none was empty, is the caller's own copy of sector 0 judged.
 */
#include "policy/EncryptedVolumeScan.h"

#include "BaseMemoryLib.h"
#include "ByteReader.h"

namespace {

constexpr UINT8 kSignature[8] = {'-', 'F', 'V', 'E', '-', 'F', 'S', '-'};
constexpr UINTN kSignatureAt = 3;
constexpr UINTN kZeroBytesFrom = 14;
constexpr UINTN kZeroBytesTo = 20;  // inclusive
constexpr UINTN kZeroWordAt = 22;
constexpr UINTN kZeroDwordAt = 32;

// The partition table of a master boot record: four 16-byte entries at 0x1BE,
// each with its starting LBA at byte 8.
constexpr UINTN kPartitionEntries = 4;
// The last entry's start is read at 0x1C6 + 3 * 16 = 0x1F6 and ends at 0x1F9, inside the 512-byte
// sector.
constexpr UINTN kPartitionStartAt = 0x1C6;
constexpr UINTN kPartitionEntrySize = 16;

}  // namespace

BOOLEAN IsEncryptedVolumeBootSector(const UINT8 *Sector) {
  if (Sector == NULL) {
    return FALSE;
  }
  ByteReader Bytes(Sector, ENCRYPTED_VOLUME_SECTOR_SIZE);
  const UINT8 *Signature = Bytes.Pointer(kSignatureAt, sizeof(kSignature));
  if (Signature == NULL || CompareMem(Signature, kSignature, sizeof(kSignature)) != 0) {
    return FALSE;
  }
  for (UINTN Index = kZeroBytesFrom; Index <= kZeroBytesTo; Index++) {
    if (Sector[Index] != 0) {
      return FALSE;
    }
  }
  UINT16 Word;
  UINT32 Dword;
  return Bytes.Read(kZeroWordAt, &Word) && Word == 0 && Bytes.Read(kZeroDwordAt, &Dword) && Dword == 0;
}

BOOLEAN ScanMbrForEncryptedVolume(const UINT8 *Sector0, DISK_SECTOR_READ Read, VOID *Context, UINT8 *Scratch) {
  if (Sector0 == NULL || Read == NULL || Scratch == NULL) {
    return FALSE;
  }
  ByteReader Mbr(Sector0, ENCRYPTED_VOLUME_SECTOR_SIZE);
  BOOLEAN AnyEmptyEntry = FALSE;
  for (UINTN Entry = 0; Entry < kPartitionEntries; Entry++) {
    UINT32 Start = 0;
    Mbr.Read(kPartitionStartAt + Entry * kPartitionEntrySize, &Start);
    // An empty entry is still read below, at LBA 0, so sector 0 gets its test through Scratch and
    // the final return need not repeat it.
    if (Start == 0) {
      AnyEmptyEntry = TRUE;
    }
    if (!EFI_ERROR(Read(Context, Start, Scratch)) && IsEncryptedVolumeBootSector(Scratch)) {
      return TRUE;
    }
  }
  return !AnyEmptyEntry && IsEncryptedVolumeBootSector(Sector0);
}
