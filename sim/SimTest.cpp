#include "SimTest.h"

#include "Sweep.h"

namespace sim {

SimTest::SimTest() {
  SetFaultReporter([](const std::string &Message) { ADD_FAILURE() << "simulated firmware: " << Message; });
  BindLibrary(fw);
  fw.OnBootReady([](Firmware &Fw) { BindLibrary(Fw); });
}

SimTest::~SimTest() { SetFaultReporter(nullptr); }

void SimTest::TearDown() {
  // Each leak is reported as its own failure, naming the block's size and
  // the ordinal of its allocation.
  fw.CheckLeaks();
}

}  // namespace sim
