/*
 * Formats printf-style text into CHAR16 or 8-bit buffers from format strings of either width. The
 * public functions go through PrintTo, which turns the buffer size into a character limit and
 * copies the argument list, and then into Format. Format parses each conversion into a Spec and
 * calls an Emit function, and all output ends in Sink::Put, where the limit is enforced.
 * SPrintLength runs the same Format without a buffer to measure the text.
 */
#include "PrintLib.h"

#include "BaseMemoryLib.h"

namespace {

// Output of one formatting run. Limit is the number of characters that fit
// before the terminator; with no buffer the run only counts.
template <class Out> struct Sink {
  Out *Buffer;
  UINTN Limit;
  // Characters accepted so far, which is also the next index to write; it never exceeds Limit.
  UINTN Count = 0;

  BOOLEAN Full() const { return Count >= Limit; }
  // Characters beyond Limit are dropped and not counted, so the result of a run is the length
  // actually produced, not the length the full text would have had.
  VOID Put(UINT32 C) {
    if (Count < Limit) {
      if (Buffer != NULL) {
        Buffer[Count] = (Out)C;
      }
      Count++;
    }
  }
  VOID Repeat(UINT32 C, UINTN N) {
    // Stopping at a full sink keeps a huge width from looping on after the buffer is filled.
    for (UINTN I = 0; I < N && !Full(); I++) {
      Put(C);
    }
  }
};

// The flags, width and precision of one conversion. HasPrecision sets an explicit precision of 0
// apart from none given.
struct Spec {
  BOOLEAN Left = FALSE;
  BOOLEAN Plus = FALSE;
  BOOLEAN Space = FALSE;
  BOOLEAN Zero = FALSE;
  BOOLEAN Long = FALSE;
  UINTN Width = 0;
  UINTN Precision = 0;
  BOOLEAN HasPrecision = FALSE;
};

constexpr CHAR8 kHexDigits[] = "0123456789ABCDEF";

// Pads on the left unless '-' was given; PadAfter covers that case. Both must get the same Length,
// so that one field is padded on one side only.
template <class Out> VOID PadBefore(Sink<Out> &S, const Spec &F, UINTN Length) {
  if (!F.Left && F.Width > Length) {
    S.Repeat(u' ', F.Width - Length);
  }
}

template <class Out> VOID PadAfter(Sink<Out> &S, const Spec &F, UINTN Length) {
  if (F.Left && F.Width > Length) {
    S.Repeat(u' ', F.Width - Length);
  }
}

template <class Out> VOID EmitNumber(Sink<Out> &S, const Spec &F, UINT64 Magnitude, BOOLEAN Negative, UINT32 Base) {
  // The largest UINT64 has 20 decimal digits, so 24 are enough for the bases 10 and 16 used here.
  CHAR8 Digits[24];
  UINTN N = 0;
  // Digits come out lowest first and are printed in reverse below. The loop runs at least once so
  // that 0 yields a digit.
  do {
    Digits[N++] = kHexDigits[Magnitude % Base];
    Magnitude /= Base;
  } while (Magnitude != 0);
  // An explicit precision of 0 prints the value 0 as no digits at all.
  if (F.HasPrecision && F.Precision == 0 && N == 1 && Digits[0] == '0') {
    N = 0;
  }
  CHAR8 Sign = Negative ? '-' : (F.Plus ? '+' : (F.Space ? ' ' : 0));
  UINTN Precision = F.HasPrecision ? F.Precision : 0;
  UINTN Zeros = Precision > N ? Precision - N : 0;
  UINTN Length = N + Zeros + (Sign != 0 ? 1 : 0);
  // Zero padding applies only without '-' and without a precision. It goes between sign and
  // digits: -42 with "%08d" has Length 3, gets 5 zeros and prints as -0000042.
  if (F.Zero && !F.Left && !F.HasPrecision && F.Width > Length) {
    Zeros += F.Width - Length;
    Length = F.Width;
  }
  PadBefore(S, F, Length);
  if (Sign != 0) {
    S.Put((UINT8)Sign);
  }
  S.Repeat(u'0', Zeros);
  while (N > 0) {
    S.Put((UINT8)Digits[--N]);
  }
  PadAfter(S, F, Length);
}

// Digits is a minimum, so 0x1F with 4 digits prints 001F and a longer value is not cut.
template <class Out> VOID EmitHex(Sink<Out> &S, UINT64 Value, UINTN Digits) {
  Spec F;
  F.Zero = TRUE;
  F.Width = Digits;
  EmitNumber(S, F, Value, FALSE, 16);
}

template <class Out, class In> VOID EmitString(Sink<Out> &S, const Spec &F, const In *Text) {
  UINTN Length = 0;
  // With a precision, no more than that many characters are read, so such a text needs no
  // terminator.
  while (Text[Length] != 0 && (!F.HasPrecision || Length < F.Precision)) {
    Length++;
  }
  PadBefore(S, F, Length);
  for (UINTN I = 0; I < Length && !S.Full(); I++) {
    S.Put((UINT32)Text[I]);
  }
  PadAfter(S, F, Length);
}

template <class Out> VOID EmitGuid(Sink<Out> &S, const Spec &F, const EFI_GUID *GuidArgument) {
  if (GuidArgument == NULL) {
    EmitString(S, F, "<null guid>");
    return;
  }
  // GUIDs inside packed records (device-path nodes, HII packages) may sit at
  // any address; read a copy.
  EFI_GUID Copy;
  CopyMem(&Copy, GuidArgument, sizeof(Copy));
  const EFI_GUID *Guid = &Copy;
  constexpr UINTN kGuidTextLength = 36;
  // The 36 characters are 32 hex digits and 4 hyphens. Padding is done around the whole GUID
  // because the parts are emitted with their own widths.
  PadBefore(S, F, kGuidTextLength);
  EmitHex(S, Guid->Data1, 8);
  S.Put(u'-');
  EmitHex(S, Guid->Data2, 4);
  S.Put(u'-');
  EmitHex(S, Guid->Data3, 4);
  S.Put(u'-');
  for (UINTN I = 0; I < 8; I++) {
    // The first two bytes of Data4 form a group of their own.
    if (I == 2) {
      S.Put(u'-');
    }
    EmitHex(S, Guid->Data4[I], 2);
  }
  PadAfter(S, F, kGuidTextLength);
}

template <class Out> VOID EmitStatus(Sink<Out> &S, const Spec &F, EFI_STATUS Status) {
  const CHAR8 *Text = EfiStatusText(Status);
  if (Text != NULL) {
    EmitString(S, F, Text);
  } else {
    // A status without a known text is printed as a hexadecimal number.
    EmitNumber(S, F, Status, FALSE, 16);
  }
}

// The argument list travels by reference inside a struct: va_list is an
// array type on some ABIs and cannot be passed by reference directly.
struct ArgList {
  va_list Ap;
};

// Moves the caller's Format past what it reads. With '*' the count is taken from the arguments,
// and a negative one becomes 0; with no digits the result is 0.
template <class In> UINTN ReadCount(const In *&Format, ArgList &Args) {
  if (*Format == '*') {
    Format++;
    int N = va_arg(Args.Ap, int);
    return N < 0 ? 0 : (UINTN)N;
  }
  UINTN N = 0;
  while (*Format >= '0' && *Format <= '9') {
    N = N * 10 + (UINTN)(*Format - '0');
    // Capping at each digit also keeps the multiplication from overflowing on a long run of
    // digits.
    if (N > 0xFFFF) {
      N = 0xFFFF;  // a width this large only fills the buffer
    }
    Format++;
  }
  return N;
}

template <class Out, class In> UINTN Format(Out *Buffer, UINTN Limit, const In *Format, ArgList &Args) {
  Sink<Out> S{Buffer, Limit};
  if (Format == NULL) {
    return 0;
  }
  // Once the sink is full the rest of the format is not parsed, and its arguments are not fetched.
  while (*Format != 0 && !S.Full()) {
    if (*Format != '%') {
      S.Put((UINT32)*Format++);
      continue;
    }
    Format++;
    Spec F;
    // Flags may come in any order and may repeat. A leading 0 is taken here, so "%08d" has the
    // zero flag and width 8.
    for (;; Format++) {
      if (*Format == '-') {
        F.Left = TRUE;
      } else if (*Format == '+') {
        F.Plus = TRUE;
      } else if (*Format == ' ') {
        F.Space = TRUE;
      } else if (*Format == '0') {
        F.Zero = TRUE;
      } else if (*Format == ',') {
        // Thousands separators are not printed.
      } else {
        break;
      }
    }
    // Arguments must be fetched in the order width, precision, value, because that is how '*' lays
    // them out in the list.
    F.Width = ReadCount(Format, Args);
    if (*Format == '.') {
      Format++;
      F.HasPrecision = TRUE;
      F.Precision = ReadCount(Format, Args);
    }
    // One or more 'l' or 'L' mean the same thing, a 64-bit integer argument.
    while (*Format == 'l' || *Format == 'L') {
      F.Long = TRUE;
      Format++;
    }
    In Type = *Format;
    // A format that ends inside a conversion prints nothing for it.
    if (Type == 0) {
      break;
    }
    Format++;
    switch (Type) {
    case 'd':
    case 'i': {
      INT64 V = F.Long ? va_arg(Args.Ap, INT64) : (INT64)va_arg(Args.Ap, int);
      // Negating as UINT64 also works for the smallest INT64, whose magnitude does not fit in
      // INT64.
      EmitNumber(S, F, V < 0 ? 0 - (UINT64)V : (UINT64)V, V < 0, 10);
      break;
    }
    case 'u':
      EmitNumber(S, F, F.Long ? va_arg(Args.Ap, UINT64) : (UINT64)va_arg(Args.Ap, unsigned), FALSE, 10);
      break;
    case 'X':
      // 'X' implies zero padding: 0x2A prints as 002A with "%4X" but with two leading spaces with
      // "%4x". The digits are uppercase in both.
      F.Zero = TRUE;
      [[fallthrough]];
    case 'x':
      EmitNumber(S, F, F.Long ? va_arg(Args.Ap, UINT64) : (UINT64)va_arg(Args.Ap, unsigned), FALSE, 16);
      break;
    case 'p':
      // Pointers are printed with 16 digits, whatever flags or width were given.
      EmitHex(S, (UINT64)(UINTN)va_arg(Args.Ap, VOID *), 16);
      break;
    case 'c': {
      // A one-character string lets width and '-' apply; the character 0 gives an empty text.
      CHAR16 C[2] = {(CHAR16)va_arg(Args.Ap, int), 0};
      EmitString(S, F, C);
      break;
    }
    case 's':
    case 'S': {
      // Strings for 's' and 'S' are CHAR16 even when the format or the output is 8-bit; 8-bit
      // strings need 'a'.
      const CHAR16 *Text = va_arg(Args.Ap, const CHAR16 *);
      if (Text != NULL) {
        EmitString(S, F, Text);
      } else {
        EmitString(S, F, "<null string>");
      }
      break;
    }
    case 'a': {
      const CHAR8 *Text = va_arg(Args.Ap, const CHAR8 *);
      // Read as UINT8 so that a character above 0x7F is not sign-extended when widened.
      EmitString(S, F, reinterpret_cast<const UINT8 *>(Text != NULL ? Text : "<null string>"));
      break;
    }
    case 'g':
      EmitGuid(S, F, va_arg(Args.Ap, const EFI_GUID *));
      break;
    case 'r':
      EmitStatus(S, F, va_arg(Args.Ap, EFI_STATUS));
      break;
    default:
      // '%%' and unknown conversions print the character itself.
      S.Put((UINT32)Type);
      break;
    }
  }
  if (Buffer != NULL) {
    // Count is at most Limit, and Limit leaves out the terminator's slot, so this write stays
    // inside the buffer.
    Buffer[S.Count] = 0;
  }
  return S.Count;
}

// Characters that fit before the terminator in BufferSize bytes.
template <class Out> UINTN Room(const Out *Buffer, UINTN BufferSize) {
  // A 10-byte CHAR16 buffer has 5 slots and room for 4 characters; an odd trailing byte is
  // ignored.
  UINTN Chars = BufferSize / sizeof(Out);
  return (Buffer == NULL || Chars == 0) ? 0 : Chars - 1;
}

template <class Out, class In> UINTN PrintTo(Out *Buffer, UINTN BufferSize, const In *FormatString, va_list Marker) {
  if (Buffer == NULL || BufferSize < sizeof(Out)) {
    return 0;
  }
  ArgList Args;
  // Formatting consumes the copy, so the caller's Marker keeps its position.
  va_copy(Args.Ap, Marker);
  UINTN N = Format(Buffer, Room(Buffer, BufferSize), FormatString, Args);
  va_end(Args.Ap);
  return N;
}

}  // namespace

UINTN UnicodeVSPrint(CHAR16 *StartOfBuffer, UINTN BufferSize, const CHAR16 *FormatString, VA_LIST Marker) {
  return PrintTo(StartOfBuffer, BufferSize, FormatString, Marker);
}

// Returns the number of characters written, without the terminator.
UINTN UnicodeSPrint(CHAR16 *StartOfBuffer, UINTN BufferSize, const CHAR16 *FormatString, ...) {
  VA_LIST Marker;
  VA_START(Marker, FormatString);
  UINTN N = UnicodeVSPrint(StartOfBuffer, BufferSize, FormatString, Marker);
  VA_END(Marker);
  return N;
}

UINTN UnicodeVSPrintAsciiFormat(CHAR16 *StartOfBuffer, UINTN BufferSize, const CHAR8 *FormatString, VA_LIST Marker) {
  // The format is viewed as UINT8 so that its characters above 0x7F widen to CHAR16 unchanged.
  return PrintTo(StartOfBuffer, BufferSize, reinterpret_cast<const UINT8 *>(FormatString), Marker);
}

UINTN UnicodeSPrintAsciiFormat(CHAR16 *StartOfBuffer, UINTN BufferSize, const CHAR8 *FormatString, ...) {
  VA_LIST Marker;
  VA_START(Marker, FormatString);
  UINTN N = UnicodeVSPrintAsciiFormat(StartOfBuffer, BufferSize, FormatString, Marker);
  VA_END(Marker);
  return N;
}

UINTN AsciiVSPrint(CHAR8 *StartOfBuffer, UINTN BufferSize, const CHAR8 *FormatString, VA_LIST Marker) {
  // Buffer and format are both handled as UINT8; a CHAR16 character printed into it keeps only its
  // low byte.
  return PrintTo(reinterpret_cast<UINT8 *>(StartOfBuffer), BufferSize, reinterpret_cast<const UINT8 *>(FormatString),
                 Marker);
}

UINTN AsciiSPrint(CHAR8 *StartOfBuffer, UINTN BufferSize, const CHAR8 *FormatString, ...) {
  VA_LIST Marker;
  VA_START(Marker, FormatString);
  UINTN N = AsciiVSPrint(StartOfBuffer, BufferSize, FormatString, Marker);
  VA_END(Marker);
  return N;
}

// The count leaves out the terminator, so a CHAR16 buffer for the text needs (N + 1) * 2 bytes.
UINTN SPrintLength(const CHAR16 *FormatString, VA_LIST Marker) {
  ArgList Args;
  va_copy(Args.Ap, Marker);
  // With no buffer nothing is stored, and the MAX_UINTN limit lets the whole text be counted.
  UINTN N = Format<CHAR16>(NULL, MAX_UINTN, FormatString, Args);
  va_end(Args.Ap);
  return N;
}
