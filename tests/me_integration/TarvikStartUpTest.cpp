#include "TarvikMachine.h"

#include "UefiBootServicesTableLib.h"

namespace tarviktest {
namespace {

class TarvikStartUpTest : public TarvikTest {};

TEST_F(TarvikStartUpTest, Smoke) {
  EXPECT_EQ(StartTarvik(), EFI_SUCCESS);
  EXPECT_TRUE(fw.Images().IsImage(Image()));
  MeBoot();
  EXPECT_NE(Record(gStartupMenuExtensionF4Guid), nullptr);
  EXPECT_NE(Record(gStartupMenuExtensionF6Guid), nullptr);
  EXPECT_EQ(TarvikPackageLists(), 1u);
}

}  // namespace
}  // namespace tarviktest
