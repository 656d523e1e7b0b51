/*
 * Turns the raw bytes a disk returned into a NUL-terminated CHAR16 string. Both functions fetch
 * their fields through ByteReader and return FALSE before touching Text when a field is missing,
 * so the caller's buffer is then unset.
 */
#include "enumeration/DiskIdentityText.h"

#include "BaseMemoryLib.h"
#include "ByteReader.h"
#include "enumeration/CollapseSpaces.h"

namespace {

constexpr UINTN kModelNumberOffset = 27 * 2;  // word 27
constexpr UINTN kVendorOffset = 8;
constexpr UINTN kVendorLength = 8;
constexpr UINTN kProductOffset = 16;
constexpr UINTN kProductLength = 16;
constexpr UINTN kProductPosition = kVendorLength + 1;

}  // namespace

BOOLEAN AtaModelNumberText(const VOID *Identify, UINTN Size, CHAR16 Text[ATA_MODEL_NUMBER_LENGTH + 1]) {
  const UINT8 *Model = ByteReader(Identify, Size).Pointer(kModelNumberOffset, ATA_MODEL_NUMBER_LENGTH);
  if (Model == NULL) {
    return FALSE;
  }
  for (UINTN Index = 0; Index < ATA_MODEL_NUMBER_LENGTH; Index++) {
    // Index ^ 1 pairs neighbours: 0 reads byte 1, 1 reads byte 0, 39 reads byte 38, so it stays
    // inside the 40 bytes.
    Text[Index] = Model[Index ^ 1];
  }
  Text[ATA_MODEL_NUMBER_LENGTH] = 0;
  CollapseSpaces(Text);
  return TRUE;
}

BOOLEAN ScsiInquiryText(const VOID *Inquiry, UINTN Size, CHAR16 Text[SCSI_INQUIRY_TEXT_LENGTH + 1]) {
  ByteReader Data(Inquiry, Size);
  const UINT8 *Vendor = Data.Pointer(kVendorOffset, kVendorLength);
  const UINT8 *Product = Data.Pointer(kProductOffset, kProductLength);
  if (Vendor == NULL || Product == NULL) {
    return FALSE;
  }
  // The product's last character lands at 9 + 15 = 24, so the zero at 25 stays as terminator.
  ZeroMem(Text, (SCSI_INQUIRY_TEXT_LENGTH + 1) * sizeof(CHAR16));
  for (UINTN Index = 0; Index < kVendorLength && Vendor[Index] != 0; Index++) {
    Text[Index] = Vendor[Index];
  }
  Text[kVendorLength] = u' ';
  for (UINTN Index = 0; Index < kProductLength; Index++) {
    Text[kProductPosition + Index] = Product[Index];
  }
  CollapseSpaces(Text);
  return TRUE;
}
