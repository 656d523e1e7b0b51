// The glyphs the platform's texts need beyond the firmware's own font. OVMF's
// font has ASCII, accented Latin letters and box drawing, but no Cyrillic,
// kana or CJK ideographs: the Russian, Japanese and Chinese menus would show
// blanks.
// The build writes a simple-font package with a glyph for every character
// of the images' string sources beyond ASCII (tools/fonts/fontpkg.py, from
// GNU Unifont) and puts it on the boot disk as a separate file. The HII
// database looks a glyph up in the firmware's font first, so the package
// only fills the gaps.
#include "BootManager.h"
#include "FontPackage.h"
#include "HiiLib.h"
#include "PoolPtr.h"
#include "Trace.h"

namespace {

// A GUID of this project: the package list the platform's glyphs are
// registered under.
constinit EFI_GUID gPlatformFontGuid = {0x6a1f0c52, 0x3d8e, 0x4b7a, {0x9e, 0x21, 0x5c, 0x84, 0x0b, 0xd3, 0x7f, 0x16}};

}  // namespace

EFI_HII_HANDLE LoadPlatformFont(EFI_HANDLE BootDevice) {
  UINTN Size = 0;
  PoolPtr<UINT8> File((UINT8 *)ReadBootFile(BootDevice, u"\\OQ\\FONT.HPK", &Size));
  EFI_HII_HANDLE Handle = NULL;
  TraceLine Line("font");
  Line.Number("bytes", Size);
  if (!File) {
    Line.Ascii("status", "absent");
  } else if (!IsGlyphPackageFile(File.get(), Size)) {
    Line.Ascii("status", "corrupt");
  } else {
    // HiiAddPackages copies the packages into the list it registers.
    Handle = HiiAddPackages(&gPlatformFontGuid, NULL, File.get(), NULL);
    Line.Ascii("status", Handle != NULL ? "registered" : "refused");
  }
  Line.Emit();
  return Handle;
}
