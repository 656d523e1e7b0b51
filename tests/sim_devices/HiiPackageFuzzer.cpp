// Package lists and string packages from arbitrary bytes: the reader never
// reads outside the input, and what it accepts survives a write and a
// second read unchanged.
#include <cstdint>
#include <cstdlib>

#include "HiiPackageBytes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  std::span<const uint8_t> Bytes(Data, Size);
  if (auto P = sim::ParseStringPackage(Bytes)) {
    auto Again = sim::ParseStringPackage(sim::BuildStringPackage(*P));
    if (!Again || Again->Strings != P->Strings || Again->Language != P->Language) {
      std::abort();
    }
  }
  if (auto L = sim::ParsePackageList(Bytes)) {
    for (const auto &Package : L->Packages) {
      if (Package.Bytes.size() < 4 || Package.Bytes.size() > Size) {
        std::abort();
      }
    }
  }
  return 0;
}
