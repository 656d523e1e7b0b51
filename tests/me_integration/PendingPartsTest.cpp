// What Tarvik's start-up and MeBootProtocol already call but what is still
// to be built: the remote boot, the Secure Boot override and the USB port
// admission (the management engine's remote boot and boot-setting
// overrides). Each test pins down today's "does nothing" at the place the
// call is made, so the gap shows, and is replaced by the real behaviour's
// tests when it is built.
#include "PlatformVariables.h"
#include "TarvikMachine.h"

namespace tarviktest {
namespace {

class PendingPartsTest : public TarvikTest {};

TEST_F(PendingPartsTest, RemoteBootIsNotBuiltYetAndBootsNothing) {
  Asf.RequestBoot(ASF_SPECIAL_COMMAND_FORCE_PXE);
  ASSERT_EQ(StartTarvik(), EFI_SUCCESS);
  ASSERT_TRUE(MeBoot().BootOptionsPresent());
  size_t Starts = fw.Record().Starts.size();
  EXPECT_EQ(MeBoot().RemoteBoot(), EFI_UNSUPPORTED);
  EXPECT_EQ(fw.Record().Starts.size(), Starts);
}

TEST_F(PendingPartsTest, SecureBootOverrideIsNotBuiltYetAndChangesNothing) {
  // A USB-redirection request with Secure Boot on and not enforced: the
  // override will switch Secure Boot off and reset here.
  Amt.Set(sim::AmtQuery::UsbrBootRequested, true);
  Asf.RequestBoot(0);
  fw.Variables().Preset(SECURE_BOOT_ENABLE_VARIABLE_NAME, gSecureBootEnableVariableGuid,
                        EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS, {1});
  ASSERT_EQ(StartTarvik(), EFI_SUCCESS);
  EXPECT_EQ(Asf.Calls.size(), 1u) << "fetched: the override runs right after";
  EXPECT_TRUE(fw.Record().VariableWrites.empty());
  EXPECT_TRUE(fw.Record().Resets.empty());
}

TEST_F(PendingPartsTest, UsbPortAdmissionIsNotBuiltYetAndAdmitsEveryDevice) {
  sim::UsbPortFilterStandIn Filter(fw);
  ASSERT_EQ(StartTarvik(), EFI_SUCCESS);
  ASSERT_EQ(Filter.Calls.size(), 1u);
  const std::vector<uint8_t> MassStorage = {9, 4, 0, 0, 2, 8, 6, 0x50, 0};
  EXPECT_EQ(Filter.Admit(MassStorage, 11), true) << "USB boot off will refuse it";
  EXPECT_EQ(Filter.Admit(std::nullopt, 15), true);
}

}  // namespace
}  // namespace tarviktest
