// The parse of a stored load option: pure functions over bytes, no firmware
// call and no allocation, so the host fuzzes them directly. NVRAM holds
// whatever any program with runtime access wrote; nothing here trusts it.
#pragma once

#include "Uefi.h"

// Where the parts of an accepted load option lie in its buffer. Every
// offset + size pair is within the buffer that was parsed.
struct LOAD_OPTION_LAYOUT {
  UINT32 Attributes;
  UINT16 FilePathListLength;
  UINTN DescriptionSize;     // bytes at offset 6, the NUL included
  UINTN FilePathOffset;      // 6 + DescriptionSize
  UINTN FilePathSize;        // bytes up to and including the end-entire node, <= FilePathListLength
  UINTN FilePathCopySize;    // bytes of the entry's copy of the path (CopyLoadOptionFilePath)
  BOOLEAN FilePathAsStored;  // the copy is the FilePathSize stored bytes as they are
  UINTN OptionalDataOffset;  // FilePathOffset + FilePathListLength
  UINT32 OptionalDataSize;
  BOOLEAN HasTrailer;        // the 8 bytes after the optional data are the vendor trailer
  UINTN TrailerOffset;       // valid when HasTrailer
};

// ValidateLoadOptionVariable plus the trailer test. FALSE (malformed data)
// leaves Layout unspecified. The trailer is taken only when the last four
// bytes carry LOAD_OPTION_SIGNATURE and at least eight bytes follow the file
// path list; with fewer, those bytes are optional data.
//
// A file path is malformed only when a node is too short to hold its header
// (length 0 to 3), when the nodes run past FilePathListLength, or when no
// end-entire node closes them inside it.
BOOLEAN ParseLoadOptionVariable(const VOID *Data, UINTN Size, LOAD_OPTION_LAYOUT *Layout);

// Writes the entry's copy of an accepted option's file path (Layout from
// ParseLoadOptionVariable over the same Data and Size) into the CopySize
// bytes at Copy; FALSE when CopySize is not Layout->FilePathCopySize. Stored
// paths that other firmware wrote may close with an end node longer than
// four bytes or carry a file name without its NUL; the device-path library
// takes neither, so the copy closes with a four-byte end node and gives such
// a file node its name's whole characters followed by a NUL. Every other
// node is copied as it is.
BOOLEAN CopyLoadOptionFilePath(const VOID *Data, UINTN Size, const LOAD_OPTION_LAYOUT *Layout, VOID *Copy,
                               UINTN CopySize);

// Number and type from a variable name: "B..." is a boot option numbered by
// the characters at positions 4-7, anything else a driver option numbered by
// positions 6-9. Only 0-9 and A-F count as digits; any other character, and
// any position at or past the name's end (NUL or Length), counts as 0.
VOID ParseLoadOptionName(const CHAR16 *Name, UINTN Length, UINTN *OptionNumber, UINT32 *OptionType);
