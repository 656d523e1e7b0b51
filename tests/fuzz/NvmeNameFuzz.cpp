// The NVMe name rearrangement over arbitrary controller names. Input: the
// name's UTF-16 units, held in a buffer of exactly their size (no NUL unless
// the input has one). Invariants: nothing is read past the name, both texts
// are NUL-terminated within their buffers, neither ends in a space, and each
// is the cut of the reference.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "FuzzCheck.h"
#include "descriptions/NvmeName.h"

namespace {

std::u16string Trimmed(std::u16string Text, size_t Limit) {
  size_t Nul = Text.find(u'\0');
  if (Nul != std::u16string::npos) {
    Text.resize(Nul);
  }
  if (Text.size() > Limit) {
    Text.resize(Limit);
  }
  while (!Text.empty() && Text.back() == u' ') {
    Text.pop_back();
  }
  return Text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  size_t Length = Size / sizeof(CHAR16);
  std::unique_ptr<CHAR16[]> Name(new CHAR16[Length != 0 ? Length : 1]);
  memcpy(Name.get(), Data, Length * sizeof(CHAR16));
  CHAR16 Model[NVME_MODEL_LENGTH + 1];
  CHAR16 Serial[NVME_SERIAL_LENGTH + 1];
  BOOLEAN Split = SplitNvmeControllerName(Name.get(), Length, Model, Serial);

  std::u16string Whole(Name.get(), Length);
  std::u16string Text = Whole.substr(0, Whole.find(u'\0'));
  size_t Dash = Text.find(u'-');
  FUZZ_CHECK(Split == (Dash != std::u16string::npos));
  FUZZ_CHECK(Model[NVME_MODEL_LENGTH] == 0 && Serial[NVME_SERIAL_LENGTH] == 0);
  if (!Split) {
    FUZZ_CHECK(Model[0] == 0 && Serial[0] == 0);
    return 0;
  }
  FUZZ_CHECK(std::u16string(Model) == Trimmed(Text.substr(Dash + 1), NVME_MODEL_LENGTH));
  FUZZ_CHECK(std::u16string(Serial) == Trimmed(Text, NVME_SERIAL_LENGTH));
  return 0;
}
