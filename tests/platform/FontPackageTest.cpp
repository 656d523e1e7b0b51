// The check of the boot disk's glyph file before the platform hands it to
// the firmware's HII database.
#include "platform/BootManager/FontPackage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes &B, size_t At, uint16_t V) {
  B[At] = uint8_t(V);
  B[At + 1] = uint8_t(V >> 8);
}

void Put32(Bytes &B, size_t At, uint32_t V) {
  for (int I = 0; I < 4; I++) {
    B[At + I] = uint8_t(V >> (8 * I));
  }
}

// A file as the build writes it: the array size, the package header, the
// counts, Narrow glyphs of 22 bytes and Wide glyphs of 44.
Bytes GlyphFile(uint16_t Narrow, uint16_t Wide) {
  Bytes B(4 + 8 + Narrow * 22 + Wide * 44, 0x5A);
  uint32_t Length = uint32_t(B.size() - 4);
  Put32(B, 0, uint32_t(B.size()));
  B[4] = uint8_t(Length);
  B[5] = uint8_t(Length >> 8);
  B[6] = uint8_t(Length >> 16);
  B[7] = 0x07;  // simple fonts
  Put16(B, 8, Narrow);
  Put16(B, 10, Wide);
  return B;
}

TEST(GlyphPackageFileTest, OnlyAFileWhoseGlyphsFillItsPackageIsTaken) {
  struct {
    const char *Name;
    std::function<Bytes()> Make;
    bool Taken;
  } Cases[] = {
      {"narrow and wide glyphs", [] { return GlyphFile(3, 2); }, true},
      {"no glyphs", [] { return GlyphFile(0, 0); }, true},
      // What crashed OVMF: counts far beyond the one glyph the package holds.
      {"counts beyond the package",
       [] {
         Bytes B = GlyphFile(1, 0);
         Put16(B, 8, 0xFFFF);
         Put16(B, 10, 0xFFFF);
         return B;
       },
       false},
      {"one wide glyph more than it holds",
       [] {
         Bytes B = GlyphFile(3, 2);
         Put16(B, 10, 3);
         return B;
       },
       false},
      {"bytes after the last glyph",
       [] {
         Bytes B = GlyphFile(3, 2);
         Put16(B, 8, 2);
         return B;
       },
       false},
      {"array size not the file's",
       [] {
         Bytes B = GlyphFile(1, 1);
         Put32(B, 0, uint32_t(B.size() + 22));
         return B;
       },
       false},
      {"package length not the rest of the file",
       [] {
         Bytes B = GlyphFile(1, 1);
         B.resize(B.size() + 22, 0);
         Put32(B, 0, uint32_t(B.size()));
         return B;
       },
       false},
      {"another package type",
       [] {
         Bytes B = GlyphFile(1, 1);
         B[7] = 0x05;  // a full font package
         return B;
       },
       false},
      {"shorter than the headers",
       [] {
         Bytes B = GlyphFile(0, 0);
         B.resize(10);
         return B;
       },
       false},
      {"empty", [] { return Bytes(); }, false},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Bytes Made = Case.Make();
    // A copy of exactly its size, so that a read past the end is caught.
    Bytes File(Made.begin(), Made.end());
    EXPECT_EQ(IsGlyphPackageFile(File.empty() ? nullptr : File.data(), File.size()), Case.Taken);
  }
}

}  // namespace
