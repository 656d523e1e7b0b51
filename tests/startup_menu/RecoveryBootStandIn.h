// The OS recovery boot is a later piece of the boot manager library. The
// test program carries this stand-in in its place, so System Restore can be
// followed up to the call; it records the calls and returns as a recovery
// boot that came back does.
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
