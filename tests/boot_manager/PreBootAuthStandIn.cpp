#include "PreBootAuthStandIn.h"

#include <gtest/gtest.h>

#include "Firmware.h"
#include "PreBootAuth.h"

namespace oqtest {

PreBootAuthStandIn *gPreBootAuthStandIn = nullptr;

}  // namespace oqtest

VOID RunPreBootAuthentication() {
  using namespace oqtest;
  if (gPreBootAuthStandIn == nullptr) {
    ADD_FAILURE() << "RunPreBootAuthentication called without a stand-in";
    return;
  }
  PreBootAuthCall Call;
  if (auto Current = sim::Firmware::Current().Variables().Read(u"BootCurrent", gEfiGlobalVariableGuid)) {
    // Any other size leaves the recorded value empty; little-endian bytes 02 01 give 0x0102.
    if (Current->Data.size() == 2) {
      Call.BootCurrent = (uint16_t)(Current->Data[0] | (Current->Data[1] << 8));
    }
  }
  // Stored first, so During already finds this call in Calls.
  gPreBootAuthStandIn->Calls.push_back(Call);
  if (gPreBootAuthStandIn->During) {
    gPreBootAuthStandIn->During();
  }
}
