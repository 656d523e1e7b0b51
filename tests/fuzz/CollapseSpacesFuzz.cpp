// CollapseSpaces over arbitrary text. Input: UTF-16 units, given a NUL at the
// end of a buffer of exactly their size. Invariants: the text stays
// terminated within its buffer, no longer than before, without a leading
// space or two spaces in a row, and is the reference result.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "FuzzCheck.h"
#include "enumeration/CollapseSpaces.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  size_t Length = Size / sizeof(CHAR16);
  std::unique_ptr<CHAR16[]> Text(new CHAR16[Length + 1]);
  memcpy(Text.get(), Data, Length * sizeof(CHAR16));
  Text[Length] = 0;
  std::u16string Before(Text.get());

  std::u16string Expected;
  for (char16_t Char : Before) {
    if (Char == u' ' && (Expected.empty() || Expected.back() == u' ')) {
      continue;
    }
    Expected.push_back(Char);
  }
  CollapseSpaces(Text.get());
  std::u16string After(Text.get());
  FUZZ_CHECK(After.size() <= Before.size());
  FUZZ_CHECK(After == Expected);
  FUZZ_CHECK(After.empty() || After.front() != u' ');
  FUZZ_CHECK(After.find(u"  ") == std::u16string::npos);
  return 0;
}
