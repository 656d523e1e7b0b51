// BootModeFlagSet: the refresh marker, the CMOS flag and the platform's
// boot-mode query, in that order.
#include "BootExecutionSimTest.h"
#include "Markers.h"
#include "MePlatformStandIns.h"
#include "Protocol/BootRefreshMarkerProtocol.h"
#include "boot/BootMode.h"

using namespace oqtest;

namespace {

enum class Query { Absent, AnswersFlagSet, AnswersOther, Fails };

class BootModeTest : public BootExecutionTest {};

TEST_F(BootModeTest, MarkerThenCmosFlagThenQuery) {
  struct {
    const char *Name;
    bool Marker;
    uint8_t CmosByte;
    Query Q;
    bool Expected;
  } Cases[] = {
      {"marker installed, whatever the flag", true, 0xFF, Query::AnswersFlagSet, false},
      {"flag clear, other bits set", false, 0xFE, Query::AnswersFlagSet, false},
      {"flag set, no query", false, 0x01, Query::Absent, true},
      {"flag set, query answers 1", false, 0x81, Query::AnswersFlagSet, true},
      {"flag set, query answers another value", false, 0x01, Query::AnswersOther, false},
      {"flag set, query fails", false, 0x01, Query::Fails, true},
  };
  for (auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Cmos.Set(BOOT_MODE_CMOS_INDEX, Case.CmosByte);
    std::optional<sim::MarkerStandIn> Marker;
    if (Case.Marker) {
      Marker.emplace(fw, gBootRefreshMarkerProtocolGuid);
    }
    std::optional<sim::BootModeQueryStandIn> Platform;
    if (Case.Q != Query::Absent) {
      Platform.emplace(fw, Case.Q == Query::AnswersOther ? 0u : BOOT_MODE_QUERY_FLAG_SET);
      if (Case.Q == Query::Fails) {
        // The expected result of the failing row is true: when the query returns an error, the
        // CMOS flag alone decides.
        Platform->Answers.Otherwise(EFI_DEVICE_ERROR);
      }
    }
    // Drops whatever the case's own setup and the previous call recorded, so the counts below
    // belong to the one call under test.
    fw.Record().Accesses.clear();

    EXPECT_EQ(BootModeFlagSet(), Case.Expected);

    auto IndexWrites = fw.Record().AccessesTo(sim::AccessKind::PortWrite, UPPER_CMOS_INDEX_PORT);
    auto DataReads = fw.Record().AccessesTo(sim::AccessKind::PortRead, UPPER_CMOS_DATA_PORT);
    if (Case.Marker) {
      // An installed marker must end the check before the CMOS is touched, not merely override
      // what was read from it.
      EXPECT_TRUE(fw.Record().Accesses.empty());
    } else {
      ASSERT_EQ(IndexWrites.size(), 1u);
      EXPECT_EQ(IndexWrites[0].Value, BOOT_MODE_CMOS_INDEX);
      ASSERT_EQ(DataReads.size(), 1u);
      // The data port returns the byte last selected, so the index write has to come first.
      EXPECT_LT(IndexWrites[0].Seq, DataReads[0].Seq);
    }
    if (Platform) {
      // The query is consulted only once the flag is found set: 0x81 leads to one call, 0xFE to
      // none, because only its other bits are set.
      bool Asked = !Case.Marker && (Case.CmosByte & BOOT_MODE_CMOS_FLAG) != 0;
      ASSERT_EQ(Platform->Calls.size(), Asked ? 1u : 0u);
      if (Asked) {
        EXPECT_EQ(Platform->Calls[0].ValueBefore, BOOT_MODE_QUERY_PRESET);
      }
    }
  }
}

}  // namespace
