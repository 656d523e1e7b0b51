/*
 * Joins the two raw legacy strings of a BBS entry into one CHAR16 text, or falls back to the
 * device type's name. The buffer limit is left to the TextSink.
 */
#include "legacy/BbsDescriptionText.h"

#include "Cxx.h"
#include "Protocol/LegacyBios.h"
#include "TextSink.h"

namespace {

// One legacy string: up to its first 0 byte, at most BBS_STRING_CHARACTERS
// characters, each byte sign-extended.
VOID PutLegacyString(TextSink &Text, BbsStringBytes String) {
  UINTN Limit = oq::Min<UINTN>(String.Size, BBS_STRING_CHARACTERS);
  for (UINTN Index = 0; Index < Limit && String.Bytes[Index] != 0; Index++) {
    // The cast to INT8 makes the byte signed before it is widened: 0xE9 becomes -23 and is stored
    // as 0xFFE9.
    Text.Put((CHAR16)(INT16)(INT8)String.Bytes[Index]);
  }
}

}  // namespace

const CHAR16 *BbsDeviceTypeName(UINT16 DeviceType) {
  switch (DeviceType) {
    case BBS_FLOPPY:
      return u"Floppy";
    case BBS_HARDDISK:
      return u"Harddisk";
    case BBS_CDROM:
      return u"CDROM";
    case BBS_PCMCIA:
      return u"PCMCIAe";
    case BBS_USB:
      return u"USB";
    case BBS_EMBED_NETWORK:
      return u"Network";
    case BBS_BEV_DEVICE:
      return u"BEVe";
    default:
      return u"Unknown";
  }
}

UINTN FormatBbsDescription(UINT16 DeviceType, BbsStringBytes Manufacturer, BbsStringBytes Description,
                           UINTN BufferSize, CHAR16 *Buffer) {
  TextSink Text(Buffer, BufferSize);
  // Only NULL pointers select the type name; a string that was read but starts with 0 counts as
  // present and adds no characters.
  if (Manufacturer.Bytes == NULL && Description.Bytes == NULL) {
    Text.PutString(BbsDeviceTypeName(DeviceType));
    return Text.Length();
  }
  if (Manufacturer.Bytes != NULL) {
    PutLegacyString(Text, Manufacturer);
  }
  // The separator depends on the description alone: "ACME" and "Disk" give "ACME: Disk", a missing
  // manufacturer gives ": Disk".
  if (Description.Bytes != NULL) {
    Text.PutString(u": ");
    PutLegacyString(Text, Description);
  }
  return Text.Length();
}
