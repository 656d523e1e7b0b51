// Allocation-failure sweep: runs an operation once to count its pool and page
// allocations, then once per allocation on a fresh machine with that
// allocation failing, and checks each run: no crash (the sanitizers watch),
// no leak, no other fault, and the caller's own check.
#pragma once

#include <cstdint>
#include <functional>

#include "Firmware.h"

namespace sim {

// Binds the test program's copy of the library (gImageHandle, gST, gBS ...)
// to a machine, as the image entry does for a module.
void BindLibrary(Firmware &Fw);

struct SweepResult {
  uint64_t Allocations = 0;  // allocations of one clean run of the operation
  uint64_t Runs = 0;         // failing runs made (one per allocation)
};

// Setup prepares each fresh machine (its allocations are not failed).
// Check, if given, runs after each failing run with the ordinal (1-based,
// counted from the start of the operation) of the allocation that failed.
// Faults of a failing run are reported with the ordinal in front.
SweepResult SweepAllocationFailures(const std::function<void(Firmware &)> &Setup,
                                    const std::function<void(Firmware &)> &Operation,
                                    const std::function<void(Firmware &, uint64_t Failed)> &Check = {});

}  // namespace sim
