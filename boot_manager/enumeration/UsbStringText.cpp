/*
 * Decodes USB string descriptors into terminated text and joins three such texts into one
 * description. UsbStringDescriptorText handles one string per call, and its output suits
 * UsbDescriptionText as input. Nothing is kept between calls; results go into the caller's arrays.
 */
#include "enumeration/UsbStringText.h"

#include "BaseLib.h"
#include "BaseMemoryLib.h"
#include "ByteReader.h"
#include "Protocol/UsbIo.h"
#include "enumeration/CollapseSpaces.h"

namespace {

constexpr UINTN kHeaderSize = 2;

// Appends the string (at most USB_STRING_LENGTH characters) at Length.
VOID AppendString(CHAR16 *Text, UINTN *Length, const CHAR16 *String) {
  // StrnLenS returns its limit when it meets no terminator, so an unterminated string counts 127
  // and is cut to 126 below.
  UINTN Count = String != NULL ? StrnLenS(String, USB_STRING_LENGTH + 1) : 0;
  if (Count > USB_STRING_LENGTH) {
    Count = USB_STRING_LENGTH;
  }
  if (Count != 0) {
    CopyMem(Text + *Length, String, Count * sizeof(CHAR16));
    *Length += Count;
  }
}

BOOLEAN IsEmpty(const CHAR16 *String) { return String == NULL || String[0] == 0; }

}  // namespace

UINTN UsbStringDescriptorText(const VOID *Descriptor, UINTN Size, CHAR16 Text[USB_STRING_LENGTH + 1]) {
  Text[0] = 0;
  ByteReader Data(Descriptor, Size);
  UINT8 Header[kHeaderSize];
  if (!Data.ReadBytes(0, Header, sizeof(Header)) || Header[0] < kHeaderSize ||
      Header[1] != USB_DESC_TYPE_STRING) {
    return 0;
  }
  UINTN Bytes = Header[0] < Size ? Header[0] : Size;
  // Both lengths are at least 2 here, so the subtraction cannot wrap; 9 bytes give (9 - 2) / 2 = 3
  // characters.
  UINTN Count = (Bytes - kHeaderSize) / sizeof(CHAR16);
  UINTN Length = 0;
  while (Length < Count && Length < USB_STRING_LENGTH) {
    UINT16 Char;
    Data.Read(kHeaderSize + Length * sizeof(CHAR16), &Char);
    if (Char == 0) {
      break;
    }
    Text[Length++] = Char;
  }
  Text[Length] = 0;
  return Length;
}

BOOLEAN UsbDescriptionText(const CHAR16 *Manufacturer, const CHAR16 *Product, const CHAR16 *Serial,
                           CHAR16 Text[USB_DESCRIPTION_LENGTH + 1]) {
  Text[0] = 0;
  if (IsEmpty(Manufacturer) && IsEmpty(Product) && IsEmpty(Serial)) {
    return FALSE;
  }
  UINTN Length = 0;
  AppendString(Text, &Length, Manufacturer);
  // Added even beside an empty string; the total still peaks at 126 + 1 + 126 + 1 + 126 = 378,
  // leaving room for the NUL.
  Text[Length++] = u' ';
  AppendString(Text, &Length, Product);
  Text[Length++] = u' ';
  AppendString(Text, &Length, Serial);
  Text[Length] = 0;
  CollapseSpaces(Text);
  return TRUE;
}
