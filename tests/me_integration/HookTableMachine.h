// Tarvik with the platform boot manager's side of BdsHookTable: the
// simulated boot manager publishes the table before Tarvik loads, and the
// tests call the hooks through the table, as a boot manager does at its
// fixed points of the boot.
#pragma once

#include "BdsHookTableStandIn.h"
#include "TarvikMachine.h"

namespace tarviktest {

class HookTableTest : public TarvikTest {
 protected:
  BdsHookTable &Hooks() { return *Bds.Table(); }
  // Starts Tarvik (loading it if need be); the table must have been filled.
  void StartWithHooks() {
    ASSERT_EQ(StartTarvik(), EFI_SUCCESS);
    ASSERT_NE(Hooks().RunMeBootRequests, nullptr) << "Tarvik filled no table";
  }

  sim::BdsHookTableStandIn Bds{fw};
};

}  // namespace tarviktest
