#include "BootExecutionStandIn.h"

#include <gtest/gtest.h>

#include "Firmware.h"
#include "boot/BootExecution.h"

namespace oqtest {

BootRoutineStandIn *gBootRoutineStandIn = nullptr;

}  // namespace oqtest

VOID BootLoadOptionClearingScreen(BootOptionEntry *Entry) {
  using namespace oqtest;
  if (gBootRoutineStandIn == nullptr) {
    ADD_FAILURE() << "BootLoadOptionClearingScreen called without a stand-in";
    return;
  }
  // Counted before During runs, so clears made by the callback are left out.
  size_t Clears = 0;
  for (const auto &Call : sim::Firmware::Current().Console().Calls()) {
    Clears += Call.What == sim::ConsoleCall::Clear;
  }
  gBootRoutineStandIn->Boots.push_back({Entry->OptionNumber, Clears});
  if (gBootRoutineStandIn->During) {
    gBootRoutineStandIn->During(Entry);
  }
  Entry->BootStatus = EFI_NOT_FOUND;  // the boot came back
}
