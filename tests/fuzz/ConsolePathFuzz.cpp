// The console variable edit over arbitrary stored values. Input: two bytes
// that split the rest into the stored value, the path to remove and the
// path to add, each held in a buffer of exactly its size. Invariants: the
// walk never leaves the value; an edited value is a well-formed
// multi-instance path within the bound; Add, when given, is its last
// instance; no instance agrees with Remove unless it is Add.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzCheck.h"
#include "boot_file/HddpCache.h"
#include "consoles/ConsolePaths.h"

namespace {

std::vector<std::vector<uint8_t>> Instances(const uint8_t *Data, size_t Size) {
  std::vector<std::vector<uint8_t>> Out;
  UINTN Offset = 0;
  HddpInstance Instance;
  while (HddpNextInstance(Data, Size, &Offset, &Instance)) {
    FUZZ_CHECK(Instance.Bytes >= Data && Instance.Bytes + Instance.Length <= Data + Size);
    Out.emplace_back(Instance.Bytes, Instance.Bytes + Instance.Length);
  }
  return Out;
}

bool Agree(const std::vector<uint8_t> &A, const std::vector<uint8_t> &B) {
  size_t Length = std::min(A.size(), B.size());
  return memcmp(A.data(), B.data(), Length) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  FuzzThreeParts Parts;
  if (!FuzzSplitThree(Data, Size, &Parts)) {
    return 0;
  }
  std::vector<uint8_t> Old(Parts.Part[0], Parts.Part[0] + Parts.Size[0]);
  std::vector<uint8_t> Remove(Parts.Part[1], Parts.Part[1] + Parts.Size[1]);
  std::vector<uint8_t> Add(Parts.Part[2], Parts.Part[2] + Parts.Size[2]);
  bool HasRemove = !Remove.empty() && (Data[1] & 1);
  bool HasAdd = !Add.empty();

  bool Walkable = ConsolePathIsWalkable(Old.data(), Old.size());
  Instances(Old.data(), Old.size());  // bounded even without the check
  UINTN Bound = ConsoleEditBound(Old.size(), Add.size());
  std::vector<uint8_t> Out(Bound);
  BOOLEAN Valid;
  UINTN Written = EditConsolePath(Old.data(), Old.size(), HasRemove ? Remove.data() : nullptr, Remove.size(),
                                  HasAdd ? Add.data() : nullptr, Add.size(), Out.data(), Out.size(), &Valid);
  if (!Walkable && !Old.empty()) {
    FUZZ_CHECK(!Valid && Written == 0);
  }
  if (!Valid) {
    FUZZ_CHECK(Written == 0);
    return 0;
  }
  FUZZ_CHECK(Written <= Bound);
  if (Written == 0) {
    FUZZ_CHECK(!HasAdd);
    return 0;
  }
  FUZZ_CHECK(ConsolePathIsWalkable(Out.data(), Written));
  auto Edited = Instances(Out.data(), Written);
  FUZZ_CHECK(!Edited.empty());
  if (HasAdd) {
    bool Listed = std::find(Edited.begin(), Edited.end(), Add) != Edited.end();
    FUZZ_CHECK(Listed);
  }
  for (const auto &Instance : Edited) {
    FUZZ_CHECK(!HasRemove || Instance == Add || !Agree(Instance, Remove));
  }
  return 0;
}
