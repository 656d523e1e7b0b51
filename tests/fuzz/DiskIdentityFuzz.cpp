// The identify and inquiry texts over data returned in any size. Input: the
// data as returned, in a buffer of exactly that size. Invariants: nothing is
// read past it, a text comes only from data that hold the whole field, and
// it is terminated within its buffer with its spaces collapsed.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "FuzzCheck.h"
#include "enumeration/DiskIdentityText.h"

namespace {

void CheckText(const CHAR16 *Text, size_t Capacity) {
  std::u16string Value(Text, FuzzTerminatedLength(Text, Capacity));
  FUZZ_CHECK(Value.empty() || Value.front() != u' ');
  FUZZ_CHECK(Value.find(u"  ") == std::u16string::npos);
  for (char16_t Char : Value) {
    FUZZ_CHECK(Char <= 0xFF);  // widened bytes
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  std::unique_ptr<uint8_t[]> Copy(new uint8_t[Size != 0 ? Size : 1]);
  memcpy(Copy.get(), Data, Size);

  CHAR16 Model[ATA_MODEL_NUMBER_LENGTH + 1];
  if (AtaModelNumberText(Copy.get(), Size, Model)) {
    FUZZ_CHECK(Size >= 94);
    CheckText(Model, ATA_MODEL_NUMBER_LENGTH + 1);
  } else {
    FUZZ_CHECK(Size < 94);
  }
  CHAR16 Inquiry[SCSI_INQUIRY_TEXT_LENGTH + 1];
  if (ScsiInquiryText(Copy.get(), Size, Inquiry)) {
    FUZZ_CHECK(Size >= 32);
    CheckText(Inquiry, SCSI_INQUIRY_TEXT_LENGTH + 1);
  } else {
    FUZZ_CHECK(Size < 32);
  }
  return 0;
}
