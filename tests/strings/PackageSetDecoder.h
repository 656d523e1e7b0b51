// A strict reader of HII string package sets as the images store them: a
// UINT32 size of the whole array, then EFI_HII_PACKAGE_STRINGS packages back
// to back. Written apart from the compiler so that the test checks the bytes
// the images carry against their source, not the compiler against itself.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct DecodedStringPackage {
  uint32_t Length = 0;  // 24-bit length from the package header
  uint8_t Type = 0;
  uint32_t HdrSize = 0;
  uint32_t StringInfoOffset = 0;
  std::array<uint16_t, 16> LanguageWindow{};
  uint16_t LanguageName = 0;
  std::string Language;
  std::vector<std::u16string> Strings;  // Strings[0] is string ID 1
  size_t EndBlocks = 0;
};

struct DecodedPackageSet {
  std::string Error;  // empty when the set decoded
  uint32_t DeclaredSize = 0;
  std::vector<DecodedStringPackage> Packages;
};

// Accepts only what the images store: string packages made of
// SIBT_STRING_UCS2 blocks closed by one SIBT_END as the package's last byte.
DecodedPackageSet DecodePackageSet(const uint8_t *Data, size_t Size);
