// What Tarvik's driver constructor already calls but what is still to be
// built: the fill of the platform boot manager's hook table. The test pins
// down today's "does nothing" at the place the call is made, so the gap
// shows, and is replaced by the real behaviour's tests when it is built.
#include <algorithm>

#include "BdsHookTableStandIn.h"
#include "TarvikMachine.h"

namespace tarviktest {
namespace {

class PendingPartsTest : public TarvikTest {};

TEST_F(PendingPartsTest, TheHookTableIsNotFilledYet) {
  sim::BdsHookTableStandIn Bds(fw);
  ASSERT_EQ(StartTarvik(), EFI_SUCCESS);
  const auto *Bytes = reinterpret_cast<const uint8_t *>(Bds.Table());
  EXPECT_TRUE(std::all_of(Bytes, Bytes + offsetof(BdsHookTable, Reserved138), [](uint8_t B) { return B == 0; }))
      << "RegisterMeHotkeys (0xF0) and the other hooks reach the boot manager once the table is filled";
}

}  // namespace
}  // namespace tarviktest
