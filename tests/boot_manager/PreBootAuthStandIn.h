// A link-time stand-in for the boot-order filter of the pre-boot
// authentication product (RunPreBootAuthentication), which the library does
// not carry yet: the boot routine's tests link it in its place. It records
// each call, with the BootCurrent value the routine has written by then.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "Uefi.h"

namespace oqtest {

struct PreBootAuthCall {
  std::optional<uint16_t> BootCurrent;
};

struct PreBootAuthStandIn {
  std::vector<PreBootAuthCall> Calls;
  // Runs inside each call, as the product's application would.
  std::function<void()> During;
};

// The stand-in in use; NULL makes a call a test failure.
extern PreBootAuthStandIn *gPreBootAuthStandIn;

}  // namespace oqtest
