/*
 * Keeps one process-wide reporter that ReportFault calls, and lets a FaultCollector stand in for
 * it during its lifetime.
 */
#include <cstdio>
#include <cstdlib>

#include "Firmware.h"

namespace sim {

namespace {
FaultReporter &Reporter() {
  static FaultReporter R;
  return R;
}
}  // namespace

void SetFaultReporter(FaultReporter R) { Reporter() = std::move(R); }

void ReportFault(const std::string &Message) {
  if (Reporter()) {
    Reporter()(Message);
    return;
  }
  std::fprintf(stderr, "simulated firmware fault: %s\n", Message.c_str());
  std::abort();
}

FaultCollector::FaultCollector() : Previous_(Reporter()) {
  // The reporter captures this, so nested collectors must be destroyed innermost first.
  Reporter() = [this](const std::string &Message) { Faults_.push_back(Message); };
}

FaultCollector::~FaultCollector() { Reporter() = std::move(Previous_); }

}  // namespace sim
