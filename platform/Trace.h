// The platform's event trace: one line per event, written to QEMU's debug
// console port, so that the end-to-end tests read what happened without
// parsing the screen, and the user's console stays clean. A machine without
// a device on the port drops the bytes.
//
//   TraceLine Line("menu");
//   Line.Text("title", Title);
//   Line.Number("count", Count);
//   Line.Emit();             // OQ menu|title=Startup Menu|count=8
//
// Fields are separated by '|'; texts are UTF-8, with '|' and line breaks
// replaced by '/', so a field never splits.
#pragma once

#include "Uefi.h"

inline constexpr UINT16 PLATFORM_TRACE_PORT = 0x402;

class TraceLine {
public:
  explicit TraceLine(const CHAR8 *Event);
  TraceLine(const TraceLine &) = delete;
  TraceLine &operator=(const TraceLine &) = delete;

  VOID Text(const CHAR8 *Key, const CHAR16 *Value);
  VOID Ascii(const CHAR8 *Key, const CHAR8 *Value);
  VOID Number(const CHAR8 *Key, UINT64 Value);
  VOID Hex(const CHAR8 *Key, UINT64 Value);
  VOID Bytes(const CHAR8 *Key, const VOID *Data, UINTN Size);
  VOID Status(const CHAR8 *Key, EFI_STATUS Value);
  VOID Emit();

private:
  VOID Key(const CHAR8 *Name);
  VOID Put(CHAR8 C);
  VOID PutAscii(const CHAR8 *Text);

  static constexpr UINTN CAPACITY = 1536;
  CHAR8 Buffer_[CAPACITY];
  UINTN Length_ = 0;
};
