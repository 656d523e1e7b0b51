// The text of a BBS entry from the strings its real-mode addresses name.
#include "IoLib.h"
#include "legacy/BbsDescriptionText.h"
#include "legacy/LegacyOptions.h"

namespace {

// Real-mode addresses reach up to 0x10FFEF, but the legacy BIOS keeps its
// strings in the first MiB; nothing at or above it is read, and a string that
// starts near the top is read only up to it.
constexpr UINT64 kLegacyRegionEnd = 0x100000;

UINT64 RealModeAddress(UINT16 Segment, UINT16 Offset) { return (UINT64)Segment * 16 + Offset; }

// Reads up to BBS_STRING_BYTES bytes of the string at Address. FALSE (no
// string) when Address is 0, lies outside the legacy region or cannot be read.
BOOLEAN ReadLegacyString(UINT64 Address, UINT8 (&Bytes)[BBS_STRING_BYTES], BbsStringBytes *String) {
  if (Address == 0 || Address >= kLegacyRegionEnd) {
    return FALSE;
  }
  UINTN Length = kLegacyRegionEnd - Address < BBS_STRING_BYTES ? (UINTN)(kLegacyRegionEnd - Address) : BBS_STRING_BYTES;
  if (!CopyFromPhysical(Address, Bytes, Length)) {
    return FALSE;
  }
  String->Bytes = Bytes;
  String->Size = Length;
  return TRUE;
}

}  // namespace

VOID GetBbsDescription(const BBS_TABLE *Entry, UINTN BufferSize, CHAR16 *Buffer) {
  if (Buffer == NULL || BufferSize < sizeof(CHAR16)) {
    return;
  }
  if (Entry == NULL) {
    Buffer[0] = 0;
    return;
  }
  UINT64 Manufacturer = RealModeAddress(Entry->MfgStringSegment, Entry->MfgStringOffset);
  UINT64 Description = RealModeAddress(Entry->DescStringSegment, Entry->DescStringOffset);
  UINT8 ManufacturerBytes[BBS_STRING_BYTES];
  UINT8 DescriptionBytes[BBS_STRING_BYTES];
  BbsStringBytes ManufacturerString;
  BbsStringBytes DescriptionString;
  ReadLegacyString(Manufacturer, ManufacturerBytes, &ManufacturerString);
  // A description at the manufacturer's address is the same string: shown once.
  if (Description != Manufacturer) {
    ReadLegacyString(Description, DescriptionBytes, &DescriptionString);
  }
  FormatBbsDescription(Entry->DeviceType, ManufacturerString, DescriptionString, BufferSize, Buffer);
}
