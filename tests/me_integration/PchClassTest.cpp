// The PCH class from the LPC bridge's device ID, read with a 16-bit MMIO
// read at 0xF80F8002 through the simulated PCI Express window: a known
// class is read once, the undetermined class 3 at every call.
#include "LinkedTarvik.h"

namespace tarviktest {
namespace {

class PchClassTest : public LinkedTarvikTest {
 protected:
  size_t DeviceIdReads() {
    size_t N = 0;
    for (const auto &A : fw.Record().AccessesTo(sim::AccessKind::MmioRead, 0xF80F8002)) {
      EXPECT_EQ(A.Width, 2u);
      N++;
    }
    return N;
  }
};

TEST_F(PchClassTest, AKnownClassIsCachedAndClassThreeIsReadAgain) {
  const std::tuple<UINT16, UINT32, size_t> Cases[] = {
      {0xA143, 1, 1}, {0x9D48, 2, 1}, {0xA2C2, 3, 3}, {0xA14C, 3, 3}, {0xFFFF, 3, 3},
  };
  for (auto [Id, Class, Reads] : Cases) {
    SCOPED_TRACE(Id);
    gMe = kMeStartState;
    SetLpcDeviceId(Id);
    size_t Before = DeviceIdReads();
    for (int Call = 0; Call < 3; Call++) {
      EXPECT_EQ(PchClass(), Class);
    }
    EXPECT_EQ(DeviceIdReads() - Before, Reads);
  }
}

TEST_F(PchClassTest, AnUnknownDeviceIsClassifiedOnceItIsKnown) {
  SetLpcDeviceId(0xA2C2);
  EXPECT_EQ(PchClass(), 3u);
  SetLpcDeviceId(0xA2C3);
  EXPECT_EQ(PchClass(), 1u);
  SetLpcDeviceId(0x9D41);
  EXPECT_EQ(PchClass(), 1u) << "cached";
}

}  // namespace
}  // namespace tarviktest
