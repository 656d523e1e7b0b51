// The start-up of every library-level fuzzer: the library image they all
// call through, loaded once before the first input.
#include "LibraryFuzz.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz::LoadLibraryImage(FUZZ_IMAGE_PATH);
  return 0;
}
