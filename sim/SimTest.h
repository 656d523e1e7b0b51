// The fixture of every host test: a fresh simulated machine per test, the
// test program's own copy of the library bound to it, and the pool leak
// check at the end. Faults the machine reports (a leak, a free of an unknown
// pointer, an invalid TPL transition) fail the test.
//
// The library caches what its constructor finds (the HOB list, the DXE
// services, the HII protocols). It is bound when the fixture is made and again
// at every NextBoot() once the devices are back; a test that adds such a
// device itself calls sim::BindLibrary(fw) (Sweep.h) afterwards.
//
//   class BootOrderTest : public sim::SimTest {};
//   TEST_F(BootOrderTest, WritesBootOrder) {
//     fw.Variables().Preset(u"BootOrder", gEfiGlobalVariableGuid, NV_BS_RT, {});
//     ...
//   }
#pragma once

#include <gtest/gtest.h>

#include "Firmware.h"

namespace sim {

class SimTest : public ::testing::Test {
 protected:
  SimTest();
  ~SimTest() override;
  void TearDown() override;

  Firmware fw;
};

}  // namespace sim
