// Package lists and string packages from arbitrary bytes: the reader never
// reads outside the input, and what it accepts survives a write and a
// second read unchanged. Half the inputs are edits of a valid two-language
// list, (offset, value) edits written over it, so they reach the blocks.
#include <cstdint>
#include <cstdlib>

#include "HiiPackageBytes.h"

namespace {

std::vector<uint8_t> Seed() {
  sim::StringPackage En{"en-US", 1, {{1, u"English"}, {2, u"Two"}, {5, u"Five"}, {6, u""}}};
  std::vector<uint8_t> De = sim::BuildStringPackage("de-DE", {u"Deutsch", u"Zwei"});
  // Blocks of every other kind in front of the end block of a third package.
  std::vector<uint8_t> Fr = sim::BuildStringPackage("fr-FR", {u"Fran"});
  Fr.pop_back();
  Fr.insert(Fr.end(), {SIBT_SKIP1, 2, SIBT_DUPLICATE, 1, 0, SIBT_EXT1, 0x40, 4, 0, SIBT_STRING_SCSU, 'a', 0,
                       SIBT_STRINGS_UCS2_FONT, 0, 1, 0, 'x', 0, 0, 0, SIBT_END});
  sim::SetPackageHeader(Fr, EFI_HII_PACKAGE_STRINGS);
  EFI_GUID G = {0x9d8243e8, 0x8381, 0x453d, {0xac, 0xeb, 0xc3, 0x50, 0xee, 0x77, 0x57, 0xca}};
  return sim::BuildPackageList(G, {sim::BuildStringPackage(En), De, Fr});
}

void Check(std::span<const uint8_t> Bytes) {
  if (auto P = sim::ParseStringPackage(Bytes)) {
    auto Again = sim::ParseStringPackage(sim::BuildStringPackage(*P));
    if (!Again || Again->Strings != P->Strings || Again->Language != P->Language) {
      std::abort();
    }
  }
  if (auto L = sim::ParsePackageList(Bytes)) {
    for (const auto &Package : L->Packages) {
      if (Package.Bytes.size() < 4 || Package.Bytes.size() > Bytes.size()) {
        std::abort();
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size == 0 || (Data[0] & 1)) {
    Check(std::span<const uint8_t>(Data, Size));
    return 0;
  }
  static const std::vector<uint8_t> Base = Seed();
  std::vector<uint8_t> V = Base;
  for (size_t I = 1; I + 2 < Size; I += 3) {
    V[(Data[I] | Data[I + 1] << 8) % V.size()] = Data[I + 2];
  }
  Check(V);
  // The first package alone, as a module registering one would pass it.
  Check(std::span<const uint8_t>(V).subspan(sizeof(EFI_HII_PACKAGE_LIST_HEADER)));
  return 0;
}
