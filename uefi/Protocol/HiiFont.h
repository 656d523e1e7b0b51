// EFI_HII_FONT_PROTOCOL (UEFI 2.10, section 34.1): strings and glyphs of the
// HII database's fonts rendered into bitmaps or straight onto a graphics
// output. The platform draws its screens with StringToImage.
#pragma once

#include "../HiiPackages.h"
#include "../Uefi.h"
#include "GraphicsOutput.h"

// Describes text drawing through the HII font service. A caller sets colours and font in
// EFI_FONT_DISPLAY_INFO, describes the target in EFI_IMAGE_OUTPUT and passes both to StringToImage
// with layout flags. The service can report the lines it laid out as EFI_HII_ROW_INFO records.
#define EFI_HII_FONT_PROTOCOL_GUID \
  { 0xe9ca4775, 0x8657, 0x47fc, { 0x97, 0xe7, 0x7e, 0xd6, 0x5a, 0x08, 0x43, 0x24 } }

typedef UINT32 EFI_HII_OUT_FLAGS;
#define EFI_HII_OUT_FLAG_CLIP 0x00000001
#define EFI_HII_OUT_FLAG_WRAP 0x00000002
// The two CLEAN flags refine EFI_HII_OUT_FLAG_CLIP and are used with it: they drop a row or
// character that does not fit whole instead of drawing part of it.
#define EFI_HII_OUT_FLAG_CLIP_CLEAN_Y 0x00000004
#define EFI_HII_OUT_FLAG_CLIP_CLEAN_X 0x00000008
#define EFI_HII_OUT_FLAG_TRANSPARENT 0x00000010
#define EFI_HII_IGNORE_IF_NO_GLYPH 0x00000020
#define EFI_HII_IGNORE_LINE_BREAK 0x00000040
// Selects the member of EFI_IMAGE_OUTPUT.Image that is read. Set without a valid Screen, it makes
// the service treat a bitmap pointer as a protocol.
#define EFI_HII_DIRECT_TO_SCREEN 0x00000080

typedef UINT32 EFI_FONT_INFO_MASK;
// The SYS bits take the named property from the system font and ignore the matching field of
// EFI_FONT_DISPLAY_INFO.
#define EFI_FONT_INFO_SYS_FONT 0x00000001
#define EFI_FONT_INFO_SYS_SIZE 0x00000002
#define EFI_FONT_INFO_SYS_STYLE 0x00000004
#define EFI_FONT_INFO_SYS_FORE_COLOR 0x00000010
#define EFI_FONT_INFO_SYS_BACK_COLOR 0x00000020
#define EFI_FONT_INFO_RESIZE 0x00001000
#define EFI_FONT_INFO_RESTYLE 0x00002000
#define EFI_FONT_INFO_ANY_FONT 0x00010000
#define EFI_FONT_INFO_ANY_SIZE 0x00020000
#define EFI_FONT_INFO_ANY_STYLE 0x00040000

struct EFI_FONT_DISPLAY_INFO {
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL ForegroundColor;
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL BackgroundColor;
  EFI_FONT_INFO_MASK FontInfoMask;
  // Must stay last, because it ends in a font name of variable length. An allocation has to add
  // room for that name.
  EFI_FONT_INFO FontInfo;
};
static_assert(offsetof(EFI_FONT_DISPLAY_INFO, BackgroundColor) == 4);
static_assert(offsetof(EFI_FONT_DISPLAY_INFO, FontInfoMask) == 8);
static_assert(offsetof(EFI_FONT_DISPLAY_INFO, FontInfo) == 12);

// A bitmap, or (with EFI_HII_DIRECT_TO_SCREEN) the screen of Width x Height
// pixels that the font protocol draws on.
struct EFI_IMAGE_OUTPUT {
  UINT16 Width;
  UINT16 Height;
  union {
    EFI_GRAPHICS_OUTPUT_BLT_PIXEL *Bitmap;
    EFI_GRAPHICS_OUTPUT_PROTOCOL *Screen;
  } Image;
};
static_assert(offsetof(EFI_IMAGE_OUTPUT, Image) == 8);
static_assert(sizeof(EFI_IMAGE_OUTPUT) == 16);

// Describes one laid-out line. The indexes are character positions in the string, while the other
// measures are in pixels.
struct EFI_HII_ROW_INFO {
  UINTN StartIndex;
  UINTN EndIndex;
  UINTN LineHeight;
  UINTN LineWidth;
  UINTN BaselineOffset;
};
static_assert(sizeof(EFI_HII_ROW_INFO) == 5 * sizeof(UINTN));

struct EFI_HII_FONT_PROTOCOL;

typedef EFI_STATUS(EFIAPI *EFI_HII_STRING_TO_IMAGE)(const EFI_HII_FONT_PROTOCOL *This, EFI_HII_OUT_FLAGS Flags,
                                                    const EFI_STRING String,
                                                    const EFI_FONT_DISPLAY_INFO *StringInfo,
                                                    EFI_IMAGE_OUTPUT **Blt, UINTN BltX, UINTN BltY,
                                                    EFI_HII_ROW_INFO **RowInfoArray, UINTN *RowInfoArraySize,
                                                    UINTN *ColumnInfoArray);

// Only StringToImage is called here; the other slots keep their positions.
struct EFI_HII_FONT_PROTOCOL {
  // With *Blt NULL, the service allocates the image, and the caller frees both it and its bitmap.
  // A returned row array is likewise the caller's to free.
  EFI_HII_STRING_TO_IMAGE StringToImage;
  VOID *StringIdToImage;
  VOID *GetGlyph;
  VOID *GetFontInfo;
};
static_assert(offsetof(EFI_HII_FONT_PROTOCOL, GetGlyph) == 16);
static_assert(sizeof(EFI_HII_FONT_PROTOCOL) == 32);

inline EFI_GUID gEfiHiiFontProtocolGuid = EFI_HII_FONT_PROTOCOL_GUID;
