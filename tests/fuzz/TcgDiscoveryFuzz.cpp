// The Level 0 Discovery check over arbitrary answers of any length.
// Invariant: TRUE exactly when the answer holds byte 68 and the version
// nibble and the two feature bits say so; nothing past Size is read (the
// input is copied to a buffer of exactly that size for ASan).
#include <cstdint>
#include <vector>

#include "FuzzCheck.h"
#include "recovery/TcgDiscovery.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  const std::vector<uint8_t> Answer(Data, Data + Size);
  const bool Expected = Size > 68 && (Answer[66] & 0xF0) == 0x10 && (Answer[68] & 0x03) == 0x03;
  FUZZ_CHECK(DiscoveryReportsLockingEnabled(Answer.data(), Answer.size()) == Expected);
  return 0;
}
