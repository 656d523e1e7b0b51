/*
 * Builds one trace line in a fixed buffer and sends it to the port in one go. The constructor
 * writes the start, each field method adds a key and a value through Put, and Emit ends the line
 * and writes it out byte by byte. Nothing reaches the port before Emit, so a line dropped without
 * it leaves no trace.
 */
#include "Trace.h"

#include "IoLib.h"
#include "PrintLib.h"

TraceLine::TraceLine(const CHAR8 *Event) {
  PutAscii("OQ ");
  PutAscii(Event);
}

// A line that would not fit is cut; the newline always has its place.
VOID TraceLine::Put(CHAR8 C) {
  // One byte is held back for Emit's newline: text stops at 1535 of the 1536 bytes.
  if (Length_ < CAPACITY - 1) {
    Buffer_[Length_++] = C;
  }
}

VOID TraceLine::PutAscii(const CHAR8 *Text) {
  for (; Text != NULL && *Text != '\0'; Text++) {
    Put(*Text == '|' || *Text == '\n' || *Text == '\r' ? '/' : *Text);
  }
}

// The separator goes through Put, since PutAscii would turn it into '/'.
VOID TraceLine::Key(const CHAR8 *Name) {
  Put('|');
  PutAscii(Name);
  Put('=');
}

VOID TraceLine::Text(const CHAR8 *Key, const CHAR16 *Value) {
  this->Key(Key);
  for (; Value != NULL && *Value != 0; Value++) {
    UINT32 C = *Value;
    if (C == '|' || C == '\n' || C == '\r') {
      Put('/');
    } else if (C < 0x80) {
      Put((CHAR8)C);
    } else if (C < 0x800) {
      // U+00E9 becomes C3 A9: 0xC0 | 3, then 0x80 | 0x29.
      Put((CHAR8)(0xC0 | (C >> 6)));
      Put((CHAR8)(0x80 | (C & 0x3F)));
    } else {
      // UCS-2 has no surrogate pairs to join; a lone surrogate is written as
      // its three bytes, which a reader shows as a replacement character.
      Put((CHAR8)(0xE0 | (C >> 12)));
      Put((CHAR8)(0x80 | ((C >> 6) & 0x3F)));
      Put((CHAR8)(0x80 | (C & 0x3F)));
    }
  }
}

VOID TraceLine::Ascii(const CHAR8 *Key, const CHAR8 *Value) {
  this->Key(Key);
  PutAscii(Value);
}

VOID TraceLine::Number(const CHAR8 *Key, UINT64 Value) {
  CHAR8 Digits[24];
  AsciiSPrint(Digits, sizeof(Digits), "%lu", Value);
  Ascii(Key, Digits);
}

VOID TraceLine::Hex(const CHAR8 *Key, UINT64 Value) {
  CHAR8 Digits[24];
  AsciiSPrint(Digits, sizeof(Digits), "0x%lX", Value);
  Ascii(Key, Digits);
}

VOID TraceLine::Bytes(const CHAR8 *Key, const VOID *Data, UINTN Size) {
  static constexpr CHAR8 HexDigits[] = "0123456789ABCDEF";
  this->Key(Key);
  const UINT8 *Byte = static_cast<const UINT8 *>(Data);
  for (UINTN Index = 0; Byte != NULL && Index < Size; Index++) {
    Put(HexDigits[Byte[Index] >> 4]);
    Put(HexDigits[Byte[Index] & 0xF]);
  }
}

VOID TraceLine::Status(const CHAR8 *Key, EFI_STATUS Value) {
  const CHAR8 *Name = EfiStatusText(Value);
  if (Name != NULL) {
    Ascii(Key, Name);
  } else {
    Hex(Key, Value);
  }
}

VOID TraceLine::Emit() {
  Buffer_[Length_++] = '\n';
  for (UINTN Index = 0; Index < Length_; Index++) {
    IoWrite8(PLATFORM_TRACE_PORT, (UINT8)Buffer_[Index]);
  }
  // The buffer is empty again, without the "OQ" start: fields added after this form a line with no
  // event name.
  Length_ = 0;
}
