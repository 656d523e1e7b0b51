/*
 * Checks a glyph file by making its array size, package length and glyph counts agree; a file too
 * short for the headers fails first.
 */
#include "FontPackage.h"

#include "ByteReader.h"
#include "HiiPackages.h"

BOOLEAN IsGlyphPackageFile(const VOID *Data, UINTN Size) {
  ByteReader File(Data, Size);
  UINT32 ArraySize = 0;
  EFI_HII_SIMPLE_FONT_PACKAGE_HDR Package;
  if (!File.Read(0, &ArraySize) || !File.Read(sizeof(ArraySize), &Package)) {
    return FALSE;
  }
  UINTN Length = Package.Header.Length[0] | (Package.Header.Length[1] << 8) | (Package.Header.Length[2] << 16);
  // At most 8 + 65535 * (22 + 44) bytes: no overflow.
  UINTN Glyphs = sizeof(Package) + (UINTN)Package.NumberOfNarrowGlyphs * sizeof(EFI_NARROW_GLYPH) +
                 (UINTN)Package.NumberOfWideGlyphs * sizeof(EFI_WIDE_GLYPH);
  // For 10 narrow and 2 wide glyphs, Glyphs is 8 + 220 + 88 = 316, so Size must be 320.
  return ArraySize == Size && Package.Header.Type == EFI_HII_PACKAGE_SIMPLE_FONTS &&
         Length == Size - sizeof(ArraySize) && Glyphs == Length;
}
