// HII package lists and string packages as bytes (UEFI 2.10, sections 33.3.1
// and 33.3.6): a reader that the simulated HII database uses on everything a
// module registers, and a writer for test packages and exports.
//
// The reader is a pure function over a byte span. Every offset and length in
// the package is checked against the span before it is used; a package that
// does not fit, a string without its NUL, a block of unknown type or a
// missing SIBT_END is an error, never a guess.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "HiiPackages.h"
#include "Uefi.h"

namespace sim {

// One string package, decoded. Strings maps each string ID that has text to
// it; IDs skipped by SIBT_SKIP blocks, or given by SCSU text this reader does
// not decode, have no entry.
struct StringPackage {
  std::string Language;  // the RFC 4646 tag as stored
  EFI_STRING_ID LanguageName = 0;
  std::map<EFI_STRING_ID, std::u16string> Strings;
};

// One package of a list: its type and all of its bytes, header included.
struct HiiPackage {
  UINT8 Type = 0;
  std::vector<uint8_t> Bytes;
};

struct PackageList {
  EFI_GUID Guid{};
  std::vector<HiiPackage> Packages;  // in list order, without the end package
};

// Decodes one EFI_HII_PACKAGE_STRINGS package. Bytes may extend past the
// package's own length (the rest is ignored). On failure returns nothing and
// says why in *Why.
std::optional<StringPackage> ParseStringPackage(std::span<const uint8_t> Bytes, std::string *Why = nullptr);

// Splits an EFI_HII_PACKAGE_LIST_HEADER and its packages up to the end
// package, checking every package length. String packages are decoded too,
// so a list with a corrupt string package fails as a whole.
std::optional<PackageList> ParsePackageList(std::span<const uint8_t> Bytes, std::string *Why = nullptr);

// ---- Writers -------------------------------------------------------------

// A string package as the images store theirs: header size and string
// information offset 52 for a five-letter tag, one SIBT_STRING_UCS2 block per
// string from ID 1, then SIBT_END. Strings[0] is string ID 1.
std::vector<uint8_t> BuildStringPackage(const std::string &Language, const std::vector<std::u16string> &Strings,
                                        EFI_STRING_ID LanguageName = 1);
// The same from a decoded package: runs of consecutive IDs become
// SIBT_STRINGS_UCS2 blocks, gaps SIBT_SKIP2 blocks.
std::vector<uint8_t> BuildStringPackage(const StringPackage &Package);

// A package list: header, the packages as given, the end package.
std::vector<uint8_t> BuildPackageList(const EFI_GUID &Guid, const std::vector<std::vector<uint8_t>> &Packages);

// Packages as an image carries them for HiiAddPackages: a UINT32 holding
// the size of the whole array (these four bytes included), then the packages.
std::vector<uint8_t> BuildPackageArray(const std::vector<std::vector<uint8_t>> &Packages);

// A GUID package (type 1) carrying Data after its GUID.
std::vector<uint8_t> BuildGuidPackage(const EFI_GUID &Guid, const std::vector<uint8_t> &Data = {});

// Writes a package header: the 24-bit length and the type.
void SetPackageHeader(std::vector<uint8_t> &Package, UINT8 Type);

}  // namespace sim
