// A link-time stand-in for the boot routine of the boot execution, which is
// built elsewhere and not linked into these tests: the remote boots hand
// their options to BootLoadOptionClearingScreen, and this records what they
// handed over.
#pragma once

#include <functional>
#include <vector>

#include "options/LoadOptions.h"

namespace oqtest {

struct StandInBoot {
  UINTN OptionNumber = 0;
  size_t ClearsBefore = 0;  // ConOut ClearScreen calls made before this boot
};

struct BootRoutineStandIn {
  std::vector<StandInBoot> Boots;
  // Runs inside each boot, as a started image would (it may call back).
  std::function<void(BootOptionEntry *)> During;
};

// The stand-in in use; NULL makes a boot a test failure.
extern BootRoutineStandIn *gBootRoutineStandIn;

}  // namespace oqtest
