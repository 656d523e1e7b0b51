// Formatted print with EDK II's PrintLib names, signatures and conversions.
//
// BufferSize is in bytes. The output is always NUL-terminated when the buffer
// holds at least one character, is cut (never overrun) at BufferSize, and the
// functions return the number of characters written, terminator excluded.
//
// Conversions (both format widths): %s/%S CHAR16 string, %a CHAR8 string,
// %c character, %d/%i signed, %u unsigned, %x/%X hexadecimal with upper-case
// digits (%X also pads with zeros), %p pointer, %g EFI_GUID * as
// 8-4-4-4-12 upper-case hexadecimal, %r EFI_STATUS as text, %% a percent sign.
// Flags: '-' left-justify, '+' and ' ' sign, '0' zero padding, a width (or
// '*'), '.' precision (or '.*'), and 'l'/'L' for 64-bit numbers (without it
// %d, %u and %x take a 32-bit argument).
//
// These are plain C variadic functions: they are called directly, never
// through a service table, so they need not use the firmware calling
// convention.
#pragma once

#include "Uefi.h"

#ifndef VA_START
typedef va_list VA_LIST;
#define VA_START(Marker, Parameter) va_start(Marker, Parameter)
#define VA_ARG(Marker, Type) va_arg(Marker, Type)
#define VA_END(Marker) va_end(Marker)
#define VA_COPY(Dest, Start) va_copy(Dest, Start)
#endif

UINTN UnicodeVSPrint(CHAR16 *StartOfBuffer, UINTN BufferSize, const CHAR16 *FormatString, VA_LIST Marker);
UINTN UnicodeSPrint(CHAR16 *StartOfBuffer, UINTN BufferSize, const CHAR16 *FormatString, ...);
UINTN UnicodeVSPrintAsciiFormat(CHAR16 *StartOfBuffer, UINTN BufferSize, const CHAR8 *FormatString, VA_LIST Marker);
UINTN UnicodeSPrintAsciiFormat(CHAR16 *StartOfBuffer, UINTN BufferSize, const CHAR8 *FormatString, ...);
UINTN AsciiVSPrint(CHAR8 *StartOfBuffer, UINTN BufferSize, const CHAR8 *FormatString, VA_LIST Marker);
UINTN AsciiSPrint(CHAR8 *StartOfBuffer, UINTN BufferSize, const CHAR8 *FormatString, ...);

// Number of characters the format would produce, terminator excluded.
UINTN SPrintLength(const CHAR16 *FormatString, VA_LIST Marker);

// The text %r prints for Status ("Success", "Not Found", ...), or NULL for a
// code without a name.
const CHAR8 *EfiStatusText(EFI_STATUS Status);
