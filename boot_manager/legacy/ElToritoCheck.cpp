/*
 * Recognises a bootable optical disc from two blocks that the caller has read. The boot record
 * block yields the catalog's block number, and the block found there is then checked for a
 * bootable initial entry. Fields are fetched through a ByteReader over the given size, and a
 * failed fetch counts as no match.
 */
#include "legacy/ElToritoCheck.h"

#include "ByteReader.h"

namespace {

constexpr UINTN kStandardIdOffset = 1;
constexpr UINT8 kStandardId[] = {'C', 'D', '0', '0', '1'};
constexpr UINTN kBootSystemIdOffset = 7;
constexpr UINT8 kBootSystemId[] = {'E', 'L', ' ', 'T', 'O', 'R', 'I', 'T', 'O', ' ', 'S', 'P',
                                   'E', 'C', 'I', 'F', 'I', 'C', 'A', 'T', 'I', 'O', 'N'};
// The list has no closing 0, so its size is the exact number of bytes compared, 7 to 29.
static_assert(sizeof(kBootSystemId) == 23);
constexpr UINTN kCatalogLbaOffset = 71;

constexpr UINTN kHeaderIdOffset = 0;
constexpr UINT8 kValidationHeaderId = 1;
constexpr UINTN kKeyOffset = 30;
constexpr UINT8 kKey[] = {0x55, 0xAA};
constexpr UINTN kBootIndicatorOffset = 32;
constexpr UINT8 kBootable = 0x88;

BOOLEAN HasBytes(const ByteReader &Reader, UINTN Offset, const UINT8 *Expected, UINTN Length) {
  const UINT8 *Bytes = Reader.Pointer(Offset, Length);
  if (Bytes == NULL) {
    return FALSE;
  }
  for (UINTN Index = 0; Index < Length; Index++) {
    if (Bytes[Index] != Expected[Index]) {
      return FALSE;
    }
  }
  return TRUE;
}

}  // namespace

BOOLEAN ElToritoBootCatalogLba(const UINT8 *Block, UINTN Size, UINT32 *CatalogLba) {
  ByteReader Reader(Block, Size);
  UINT8 Lba[4];
  // *CatalogLba is written only once these checks pass. The bytes 0x13 0x01 0x00 0x00 give 0x113,
  // block 275.
  if (!HasBytes(Reader, kStandardIdOffset, kStandardId, sizeof(kStandardId)) ||
      !HasBytes(Reader, kBootSystemIdOffset, kBootSystemId, sizeof(kBootSystemId)) ||
      !Reader.ReadBytes(kCatalogLbaOffset, Lba, sizeof(Lba))) {
    return FALSE;
  }
  *CatalogLba = (UINT32)Lba[0] | (UINT32)Lba[1] << 8 | (UINT32)Lba[2] << 16 | (UINT32)Lba[3] << 24;
  return TRUE;
}

BOOLEAN IsBootableBootCatalog(const UINT8 *Block, UINTN Size) {
  ByteReader Reader(Block, Size);
  UINT8 HeaderId;
  UINT8 BootIndicator;
  // The order matters: HeaderId and BootIndicator start uninitialised and are compared only after
  // their own read succeeded.
  return Reader.Read(kHeaderIdOffset, &HeaderId) && HeaderId == kValidationHeaderId &&
         HasBytes(Reader, kKeyOffset, kKey, sizeof(kKey)) && Reader.Read(kBootIndicatorOffset, &BootIndicator) &&
         BootIndicator == kBootable;
}
