#include "GraphicsText.h"

#include "Protocol/GraphicsOutput.h"
#include "Protocol/HiiFont.h"
#include "TextConsole.h"
#include "UefiBootServicesTableLib.h"

namespace {

// The sixteen colours of the text attributes, as the firmware's graphics
// console shows them.
constexpr EFI_GRAPHICS_OUTPUT_BLT_PIXEL PALETTE[16] = {
  {0x00, 0x00, 0x00, 0}, {0x98, 0x00, 0x00, 0}, {0x00, 0x98, 0x00, 0}, {0x98, 0x98, 0x00, 0},
  {0x00, 0x00, 0x98, 0}, {0x98, 0x00, 0x98, 0}, {0x00, 0x98, 0x98, 0}, {0x98, 0x98, 0x98, 0},
  {0x30, 0x30, 0x30, 0}, {0xFF, 0x00, 0x00, 0}, {0x00, 0xFF, 0x00, 0}, {0xFF, 0xFF, 0x00, 0},
  {0x00, 0x00, 0xFF, 0}, {0xFF, 0x00, 0xFF, 0}, {0x00, 0xFF, 0xFF, 0}, {0xFF, 0xFF, 0xFF, 0},
};

constexpr UINTN MAX_RUN = 128;

EFI_HII_FONT_PROTOCOL *Font() {
  static constinit EFI_HII_FONT_PROTOCOL *Located = NULL;
  if (Located == NULL) {
    gBS->LocateProtocol(&gEfiHiiFontProtocolGuid, NULL, (VOID **)&Located);
  }
  return Located;
}

struct Screen {
  EFI_GRAPHICS_OUTPUT_PROTOCOL *Gop;
  UINTN Width;
  UINTN Height;
};

BOOLEAN CurrentScreen(Screen *Out) {
  Out->Gop = ConsoleGraphics();
  if (Out->Gop == NULL || Out->Gop->Mode->Info == NULL) {
    return FALSE;
  }
  Out->Width = Out->Gop->Mode->Info->HorizontalResolution;
  Out->Height = Out->Gop->Mode->Info->VerticalResolution;
  return Out->Width > 0 && Out->Height > 0;
}

// The font protocol takes the screen size as 16-bit numbers.
EFI_IMAGE_OUTPUT ScreenImage(const Screen &S) {
  EFI_IMAGE_OUTPUT Image = {};
  Image.Width = (UINT16)(S.Width < MAX_UINT16 ? S.Width : MAX_UINT16);
  Image.Height = (UINT16)(S.Height < MAX_UINT16 ? S.Height : MAX_UINT16);
  Image.Image.Screen = S.Gop;
  return Image;
}

// Draws one run of characters at pixel (X, Y). OVMF's StringToImage fails
// as a whole, drawing nothing, when one character has no glyph.
EFI_STATUS DrawRun(const Screen &S, const EFI_FONT_DISPLAY_INFO &Colours, UINTN X, UINTN Y, CHAR16 *Run) {
  EFI_IMAGE_OUTPUT Image = ScreenImage(S);
  EFI_IMAGE_OUTPUT *Target = &Image;
  EFI_HII_FONT_PROTOCOL *F = Font();
  return F->StringToImage(F,
                          EFI_HII_DIRECT_TO_SCREEN | EFI_HII_OUT_FLAG_CLIP | EFI_HII_OUT_FLAG_CLIP_CLEAN_X |
                            EFI_HII_OUT_FLAG_CLIP_CLEAN_Y | EFI_HII_IGNORE_LINE_BREAK,
                          Run, &Colours, &Target, X, Y, NULL, NULL, NULL);
}

BOOLEAN IsAscii(CHAR16 Char) { return Char >= 0x20 && Char < 0x7F; }

}  // namespace

UINTN CharColumns(CHAR16 Char) {
  struct Range {
    CHAR16 First;
    CHAR16 Last;
  };
  // The wide (W) and fullwidth (F) blocks of Unicode's East Asian Width
  // property within the Basic Multilingual Plane.
  static constexpr Range WIDE[] = {
    {0x1100, 0x115F}, {0x2E80, 0x303E}, {0x3041, 0x33FF}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF}, {0xA000, 0xA4CF},
    {0xAC00, 0xD7A3}, {0xF900, 0xFAFF}, {0xFE30, 0xFE4F}, {0xFF00, 0xFF60}, {0xFFE0, 0xFFE6},
  };
  for (const Range &R : WIDE) {
    if (Char >= R.First && Char <= R.Last) {
      return 2;
    }
  }
  return 1;
}

BOOLEAN GraphicsTextReady() {
  Screen S;
  return CurrentScreen(&S) && Font() != NULL;
}

VOID GraphicsTextClear() {
  Screen S;
  if (!CurrentScreen(&S)) {
    return;
  }
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL Black = PALETTE[0];
  S.Gop->Blt(S.Gop, &Black, EfiBltVideoFill, 0, 0, 0, 0, S.Width, S.Height, 0);
}

VOID GraphicsTextDraw(UINTN Columns, UINTN Rows, UINTN Column, UINTN Row, UINTN Attribute, const CHAR16 *Text) {
  Screen S;
  if (Text == NULL || !CurrentScreen(&S) || Font() == NULL) {
    return;
  }
  UINTN GridWidth = Columns * GLYPH_WIDTH;
  UINTN GridHeight = Rows * GLYPH_HEIGHT;
  UINTN Left = S.Width > GridWidth ? (S.Width - GridWidth) / 2 : 0;
  UINTN Top = S.Height > GridHeight ? (S.Height - GridHeight) / 2 : 0;
  UINTN X = Left + Column * GLYPH_WIDTH;
  UINTN Y = Top + Row * GLYPH_HEIGHT;
  if (X >= S.Width || Y + GLYPH_HEIGHT > S.Height) {
    return;
  }
  UINTN Cells = 0;
  for (const CHAR16 *C = Text; *C != 0; C++) {
    Cells += CharColumns(*C);
  }
  EFI_FONT_DISPLAY_INFO Colours = {};
  Colours.ForegroundColor = PALETTE[Attribute & 0x0F];
  Colours.BackgroundColor = PALETTE[(Attribute >> 4) & 0x07];
  Colours.FontInfoMask = EFI_FONT_INFO_SYS_FONT | EFI_FONT_INFO_SYS_SIZE | EFI_FONT_INFO_SYS_STYLE;
  // The background first, so that a cell whose glyph is missing or wider
  // than the rest of the line still has the line's colour.
  UINTN Fill = Cells * GLYPH_WIDTH < S.Width - X ? Cells * GLYPH_WIDTH : S.Width - X;
  S.Gop->Blt(S.Gop, &Colours.BackgroundColor, EfiBltVideoFill, 0, 0, X, Y, Fill, GLYPH_HEIGHT, 0);

  // ASCII, which every firmware font has, goes in runs; every other
  // character is drawn on its own at its own cell, so that a missing glyph
  // costs only its cell and the grid stays in place.
  CHAR16 Run[MAX_RUN + 1];
  for (const CHAR16 *C = Text; *C != 0 && X < S.Width;) {
    UINTN Length = 0;
    UINTN Width = 0;
    if (IsAscii(*C)) {
      while (IsAscii(*C) && Length < MAX_RUN) {
        Run[Length++] = *C++;
      }
      Width = Length;
    } else {
      Width = CharColumns(*C);
      Run[Length++] = *C >= 0x20 ? *C : u' ';
      C++;
    }
    Run[Length] = 0;
    if (EFI_ERROR(DrawRun(S, Colours, X, Y, Run))) {
      CHAR16 Unknown[] = u"?";
      DrawRun(S, Colours, X, Y, Unknown);
    }
    X += Width * GLYPH_WIDTH;
  }
}
