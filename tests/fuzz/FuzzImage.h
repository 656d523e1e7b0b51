// An image of this system built for a fuzzer: the image's code and its copy
// of the library, compiled with the fuzzer's coverage, in a shared object
// that is loaded once. Firmware gives every start of an image fresh module
// globals; loading a copy per input would cost more than the start itself
// and would register new coverage counters every time, so the image's
// writable data is saved after the load and put back before every input
// instead. The image then starts from its load-time state each time, as a
// fresh LoadImage would give it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Uefi.h"

namespace fuzz {

class FuzzImage {
 public:
  explicit FuzzImage(const char *Path);
  FuzzImage(const FuzzImage &) = delete;
  FuzzImage &operator=(const FuzzImage &) = delete;

  // Puts the image's globals back to their state right after the load.
  void Fresh();
  // The image's entry symbol (OQ_IMAGE_ENTRY's _ModuleEntryPoint).
  EFI_IMAGE_ENTRY_POINT Entry() const { return Entry_; }
  // Another exported symbol (harness entries of reader modules); aborts when
  // the image does not export it.
  void *Symbol(const char *Name) const;
  // Bytes saved and restored per input (for the run script's report).
  size_t StateBytes() const;

 private:
  struct Region {
    uint8_t *Start;
    std::vector<uint8_t> Saved;
  };
  void *Handle_ = nullptr;
  EFI_IMAGE_ENTRY_POINT Entry_ = nullptr;
  std::vector<Region> Regions_;
};

}  // namespace fuzz
