// The glyph file of the boot disk, \OQ\FONT.HPK (tools/fonts/fontpkg.py
// writes it): one package array as HiiAddPackages takes it, a UINT32 size
// (these four bytes included), then one simple-font package (UEFI 2.10,
// section 33.3.2) filling the rest.
#pragma once

#include "Uefi.h"

// TRUE when the Size bytes at Data are such a file whose glyph arrays, by
// their counts, fill the package exactly. The firmware's HII database takes
// the counts as they are: OVMF's, given a package that claimed more glyphs
// than it held, read glyphs from past its end and crashed drawing them.
BOOLEAN IsGlyphPackageFile(const VOID *Data, UINTN Size);
