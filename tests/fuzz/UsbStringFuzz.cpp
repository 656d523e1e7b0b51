// USB string descriptors as a device may send them, and the description made
// of three of them. Input: two bytes that split the rest into the
// manufacturer, product and serial descriptors, each held in a buffer of
// exactly its size. Invariants: nothing is read past a descriptor, each text
// is terminated within its buffer and no longer than the descriptor allows,
// and the description is terminated within its buffer with its spaces
// collapsed.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "enumeration/UsbStringText.h"

namespace {

void ReadDescriptor(const std::vector<uint8_t> &Bytes, CHAR16 Text[USB_STRING_LENGTH + 1]) {
  std::unique_ptr<uint8_t[]> Copy(new uint8_t[Bytes.size() != 0 ? Bytes.size() : 1]);
  if (!Bytes.empty()) {
    memcpy(Copy.get(), Bytes.data(), Bytes.size());
  }
  UINTN Length = UsbStringDescriptorText(Copy.get(), Bytes.size(), Text);
  FUZZ_CHECK(Length == FuzzTerminatedLength(Text, USB_STRING_LENGTH + 1));
  if (Length != 0) {
    FUZZ_CHECK(Bytes.size() >= 2 && Bytes[0] >= 2 && Bytes[1] == 3);
    size_t Allowed = (std::min<size_t>(Bytes[0], Bytes.size()) - 2) / 2;
    FUZZ_CHECK(Length <= Allowed);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  FuzzThreeParts Parts;
  if (!FuzzSplitThree(Data, Size, &Parts)) {
    return 0;
  }
  CHAR16 Texts[3][USB_STRING_LENGTH + 1];
  for (int Index = 0; Index < 3; Index++) {
    ReadDescriptor(std::vector<uint8_t>(Parts.Part[Index], Parts.Part[Index] + Parts.Size[Index]), Texts[Index]);
  }
  CHAR16 Description[USB_DESCRIPTION_LENGTH + 1];
  BOOLEAN Made = UsbDescriptionText(Texts[0], Texts[1], Texts[2], Description);
  FUZZ_CHECK(Made == (Texts[0][0] != 0 || Texts[1][0] != 0 || Texts[2][0] != 0));
  std::u16string Text(Description, FuzzTerminatedLength(Description, USB_DESCRIPTION_LENGTH + 1));
  FUZZ_CHECK(Made || Text.empty());
  FUZZ_CHECK(Text.empty() || Text.front() != u' ');
  FUZZ_CHECK(Text.find(u"  ") == std::u16string::npos);
  return 0;
}
