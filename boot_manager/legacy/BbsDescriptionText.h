// The text of a BBS entry, from the bytes of its two real-mode strings. Pure:
// the caller reads the strings out of the legacy region, so the formatting is
// tested and fuzzed over plain bytes.
#pragma once

#include "Uefi.h"

// Bytes read from each string's address; at most one character less than that
// is kept of each string.
#define BBS_STRING_BYTES 60
#define BBS_STRING_CHARACTERS (BBS_STRING_BYTES - 1)

// "Floppy", "Harddisk", "CDROM", "PCMCIAe", "USB", "Network", "BEVe", or
// "Unknown" for any other device type.
const CHAR16 *BbsDeviceTypeName(UINT16 DeviceType);

// The bytes of one string as they were read: a NULL Bytes means the entry names
// no such string. Only the first BBS_STRING_BYTES bytes count.
struct BbsStringBytes {
  const UINT8 *Bytes = NULL;
  UINTN Size = 0;
};

// Formats the entry's text into Buffer (BufferSize bytes; cut when longer,
// always NUL-terminated when the buffer holds a CHAR16):
// - neither string: the device type's name;
// - otherwise the manufacturer text, then, when there is a description string,
//   ": " and the description text.
// Each text is its string up to the first 0 byte, at most
// BBS_STRING_CHARACTERS characters, each byte widened to CHAR16 with sign
// extension (0x80-0xFF become 0xFF80-0xFFFF), as the legacy BIOS's strings
// have always been shown. Returns the length of the text written.
UINTN FormatBbsDescription(UINT16 DeviceType, BbsStringBytes Manufacturer, BbsStringBytes Description,
                           UINTN BufferSize, CHAR16 *Buffer);
