// The glyphs the platform's texts need beyond the firmware's own font. OVMF's
// font has ASCII, accented Latin letters and box drawing, but no Cyrillic,
// kana or CJK ideographs: the Russian, Japanese and Chinese menus would show
// blanks.
// The build writes a simple-font package with a glyph for every character
// of the images' string sources beyond ASCII (tools/fonts/fontpkg.py, from
// GNU Unifont) and puts it on the boot disk as a separate file. The HII
// database looks a glyph up in the firmware's font first, so the package
// only fills the gaps.
#include "BaseMemoryLib.h"
#include "BootManager.h"
#include "HiiLib.h"
#include "PoolPtr.h"
#include "Trace.h"

namespace {

// A GUID of this project: the package list the platform's glyphs are
// registered under.
constinit EFI_GUID gPlatformFontGuid = {0x6a1f0c52, 0x3d8e, 0x4b7a, {0x9e, 0x21, 0x5c, 0x84, 0x0b, 0xd3, 0x7f, 0x16}};

// The file is one package array, as HiiAddPackages takes it: a UINT32 size
// (these four bytes included), then one simple-font package filling the
// rest. The HII database checks the glyphs; this is checked before.
BOOLEAN PlausibleFontFile(const UINT8 *Data, UINTN Size) {
  UINT32 ArraySize;
  EFI_HII_PACKAGE_HEADER Package;
  if (Size < sizeof(ArraySize) + sizeof(Package)) {
    return FALSE;
  }
  CopyMem(&ArraySize, Data, sizeof(ArraySize));
  CopyMem(&Package, Data + sizeof(ArraySize), sizeof(Package));
  UINTN Length = Package.Length[0] | (Package.Length[1] << 8) | (Package.Length[2] << 16);
  return ArraySize == Size && Length == Size - sizeof(ArraySize) && Package.Type == EFI_HII_PACKAGE_SIMPLE_FONTS;
}

}  // namespace

EFI_HII_HANDLE LoadPlatformFont(EFI_HANDLE BootDevice) {
  UINTN Size = 0;
  PoolPtr<UINT8> File((UINT8 *)ReadBootFile(BootDevice, u"\\OQ\\FONT.HPK", &Size));
  EFI_HII_HANDLE Handle = NULL;
  TraceLine Line("font");
  Line.Number("bytes", Size);
  if (!File) {
    Line.Ascii("status", "absent");
  } else if (!PlausibleFontFile(File.get(), Size)) {
    Line.Ascii("status", "corrupt");
  } else {
    // HiiAddPackages copies the packages into the list it registers.
    Handle = HiiAddPackages(&gPlatformFontGuid, NULL, File.get(), NULL);
    Line.Ascii("status", Handle != NULL ? "registered" : "refused");
  }
  Line.Emit();
  return Handle;
}
