// The test program carries this stand-in in place of the library's OS
// recovery boot, so that the dispatch of System Restore is seen up to the
// call without disks behind it; it records the calls and returns as a
// recovery boot that came back does. The image tests run the real one.
#pragma once

#include <functional>

#include "Uefi.h"

namespace penlowtest {

struct RecoveryBootCalls {
  unsigned Count = 0;
  std::function<void()> OnCall;
};

RecoveryBootCalls &RecoveryBoot();

}  // namespace penlowtest
