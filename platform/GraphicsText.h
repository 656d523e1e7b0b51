// The console's character grid drawn by the platform itself on the graphics
// output, centred in whatever mode the output is in. OVMF's graphics console
// lays its text out once, for the mode it set when it was connected, and
// keeps that layout after a mode change: the text sits off centre (cut off
// in a mode smaller than its own), and clearing the screen leaves old lines
// behind; connecting it again sets its own mode again. So the platform's screens draw their text
// with the HII database's glyphs (EFI_HII_FONT_PROTOCOL.StringToImage
// straight onto the screen) instead, and write the same text to the
// terminals.
#pragma once

#include "Uefi.h"

// The cell of one narrow glyph (the simple-font glyph of UEFI 2.10, chapter
// 33); a wide glyph
// takes two cells.
inline constexpr UINTN GLYPH_WIDTH = 8;
inline constexpr UINTN GLYPH_HEIGHT = 19;

// TRUE when the console has a graphics output and the firmware a font
// protocol to draw with.
BOOLEAN GraphicsTextReady();
// The whole screen in the background colour.
VOID GraphicsTextClear();
// Draws Text at (Column, Row) of a Columns x Rows grid centred on the
// screen, in the colours of the text attribute Attribute. A character
// without a glyph in the firmware's fonts shows as '?'.
VOID GraphicsTextDraw(UINTN Columns, UINTN Rows, UINTN Column, UINTN Row, UINTN Attribute, const CHAR16 *Text);

// The cells a character takes: 2 for the East Asian wide and fullwidth
// characters (kana, CJK ideographs, Hangul, fullwidth forms), which both a
// terminal and the HII fonts show two cells wide, 1 for the others.
UINTN CharColumns(CHAR16 Char);
