// Drawing on the console and reading its keys: the few operations the
// platform's menu, dialog and stand-in applications share. The screen is the
// console's character grid, on the terminals and, drawn by the platform,
// centred on the graphics output in its current mode (GraphicsText.h).
#pragma once

#include "Protocol/GraphicsOutput.h"
#include "Protocol/SimpleTextIn.h"
#include "Protocol/SimpleTextOut.h"
#include "Uefi.h"

inline constexpr UINTN CONSOLE_NORMAL = EFI_LIGHTGRAY | EFI_BACKGROUND_BLACK;
inline constexpr UINTN CONSOLE_HIGHLIGHT = EFI_BLACK | EFI_BACKGROUND_LIGHTGRAY;
inline constexpr UINTN CONSOLE_TITLE = EFI_WHITE | EFI_BACKGROUND_BLUE;

// Columns and rows of the current text mode (80 x 25 when it cannot be read).
VOID ConsoleSize(UINTN *Columns, UINTN *Rows);
VOID ConsoleClear();
// Writes Text at (Column, Row) in Attribute, cut or padded with spaces to
// Width cells (0: as long as the text); a wide character takes two cells.
// Never past the end of the row: what does not fit is cut, and a position
// outside the grid writes nothing.
VOID ConsolePrintAt(UINTN Column, UINTN Row, UINTN Attribute, const CHAR16 *Text, UINTN Width);
// Waits for the next key stroke.
EFI_INPUT_KEY ConsoleReadKey();

// The graphics output on the console's handle (with its mode); NULL without one.
EFI_GRAPHICS_OUTPUT_PROTOCOL *ConsoleGraphics();
// The resolution of the console's graphics output; FALSE without one.
BOOLEAN ConsoleGraphicsMode(UINT32 *Width, UINT32 *Height, UINT32 *Mode);
