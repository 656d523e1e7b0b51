/*
 * Decodes a package set front to back with a byte cursor and stops at the first fault, which it
 * reports as text in Error. DecodePackageSet checks the size word and each package's header, then
 * hands that package's bytes to DecodePackage for the fixed header, the language tag and the
 * string blocks. Each length is checked against the bytes that remain before anything behind it is
 * read. Packages decoded before a fault stay in the result, so callers must look at Error first.
 */
#include "PackageSetDecoder.h"

namespace {

constexpr uint8_t kPackageStrings = 0x04;
constexpr uint8_t kSibtEnd = 0x00;
constexpr uint8_t kSibtStringUcs2 = 0x14;
// 4 + 4 + 4 + 16 * 2 + 2 = 46 bytes precede the language tag.
constexpr size_t kLanguageOffset = 46;  // Header, HdrSize, StringInfoOffset, LanguageWindow, LanguageName

// Built from single bytes, so neither the data's alignment nor the host's byte order matters.
uint16_t Le16(const uint8_t *P) { return static_cast<uint16_t>(P[0] | (P[1] << 8)); }
uint32_t Le32(const uint8_t *P) {
  return static_cast<uint32_t>(P[0]) | (static_cast<uint32_t>(P[1]) << 8) | (static_cast<uint32_t>(P[2]) << 16) |
         (static_cast<uint32_t>(P[3]) << 24);
}

// Decodes one package occupying exactly Size bytes at P.
std::string DecodePackage(const uint8_t *P, size_t Size, DecodedStringPackage &Out) {
  // The extra byte is room for the tag's NUL; past this check all the fixed fields can be read.
  if (Size < kLanguageOffset + 1) return "package shorter than its fixed header";
  Out.HdrSize = Le32(P + 4);
  Out.StringInfoOffset = Le32(P + 8);
  for (size_t I = 0; I < Out.LanguageWindow.size(); ++I) Out.LanguageWindow[I] = Le16(P + 12 + 2 * I);
  Out.LanguageName = Le16(P + 44);
  // HdrSize covers the tag and its NUL: for "en-US" it is 46 + 5 + 1 = 52.
  if (Out.HdrSize > Size || Out.HdrSize <= kLanguageOffset) return "HdrSize outside the package";
  size_t Nul = kLanguageOffset;
  while (Nul < Out.HdrSize && P[Nul] != 0) ++Nul;
  if (Nul == Out.HdrSize) return "language tag not NUL-terminated inside the header";
  Out.Language.assign(reinterpret_cast<const char *>(P + kLanguageOffset), Nul - kLanguageOffset);
  if (Out.StringInfoOffset < Out.HdrSize || Out.StringInfoOffset >= Size) return "StringInfoOffset outside the blocks";

  size_t At = Out.StringInfoOffset;
  while (At < Size) {
    uint8_t Block = P[At++];
    if (Block == kSibtEnd) {
      ++Out.EndBlocks;
      if (At != Size) return "SIBT_END is not the last byte of the package";
      return {};
    }
    if (Block != kSibtStringUcs2) return "block type other than SIBT_STRING_UCS2";
    std::u16string Text;
    for (;;) {
      // At never exceeds Size here, so the subtraction cannot wrap.
      if (Size - At < 2) return "string runs past the package";
      uint16_t C = Le16(P + At);
      At += 2;
      if (C == 0) break;
      Text.push_back(static_cast<char16_t>(C));
    }
    Out.Strings.push_back(std::move(Text));
  }
  return "package has no SIBT_END";
}

}  // namespace

// A set of nothing but a size word of 4 decodes without error and has no packages.
DecodedPackageSet DecodePackageSet(const uint8_t *Data, size_t Size) {
  DecodedPackageSet Set;
  if (Size < 4) {
    Set.Error = "shorter than the size word";
    return Set;
  }
  Set.DeclaredSize = Le32(Data);
  if (Set.DeclaredSize != Size) {
    Set.Error = "size word differs from the array size";
    return Set;
  }
  size_t At = 4;
  while (At < Size) {
    if (Size - At < 4) {
      Set.Error = "truncated package header";
      return Set;
    }
    DecodedStringPackage Package;
    uint32_t Word = Le32(Data + At);
    // The low 24 bits are the length and the top 8 the type: 0x04000050 is a strings package of 80
    // bytes.
    Package.Length = Word & 0xFFFFFF;
    Package.Type = static_cast<uint8_t>(Word >> 24);
    if (Package.Type != kPackageStrings) {
      Set.Error = "package type is not EFI_HII_PACKAGE_STRINGS";
      return Set;
    }
    // The length counts its own 4-byte header.
    if (Package.Length < 4 || Package.Length > Size - At) {
      Set.Error = "package length outside the set";
      return Set;
    }
    std::string Error = DecodePackage(Data + At, Package.Length, Package);
    if (!Error.empty()) {
      // The language is still empty if the fault came before the tag was read.
      Set.Error = Package.Language + ": " + Error;
      return Set;
    }
    At += Package.Length;
    Set.Packages.push_back(std::move(Package));
  }
  return Set;
}
