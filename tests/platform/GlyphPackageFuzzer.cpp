// The glyph-file check on arbitrary bytes: it never reads outside the input,
// and a file it takes holds exactly the glyphs its counts name.
#include <stddef.h>
#include <stdint.h>

#include <cstdlib>

#include "platform/BootManager/FontPackage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (!IsGlyphPackageFile(Data, Size)) {
    return 0;
  }
  size_t Narrow = Data[8] | Data[9] << 8;
  size_t Wide = Data[10] | Data[11] << 8;
  if (Size != 4 + 8 + Narrow * 22 + Wide * 44) {
    abort();
  }
  return 0;
}
