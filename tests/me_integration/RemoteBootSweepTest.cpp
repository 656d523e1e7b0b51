// RemoteBoot with each of its pool allocations failing in turn, over the
// USB-redirection boot (a UEFI option that comes back and a legacy one) and
// the special commands: no crash, no leak, and an answer that fits what
// happened: EFI_UNSUPPORTED only with nothing touched, or the boots tried.
#include "IoLib.h"
#include "RemoteBootMachine.h"
#include "Sweep.h"
#include "options/LoadOptions.h"

namespace tarviktest {
namespace {

class RemoteBootSweepTest : public sim::SimTest {};

struct Seen {
  EFI_STATUS Status = EFI_NOT_STARTED;
  size_t Tried = 0;
  size_t Clears = 0;
  size_t Keys = 0;
};

void Sweep(UINT8 SpecialCommand, bool Usbr, EFI_STATUS Clean) {
  std::unique_ptr<RemoteBootMachine> M;
  Seen S;
  auto Setup = [&](sim::Firmware &Fw) {
    M = std::make_unique<RemoteBootMachine>(Fw);
    M->SetLpcDeviceId(kPchClass2);
    M->AddLegacyBios();
    M->AddEspLoader("disk loader");
    M->AddOption(1, u"Windows Boot Manager", M->EspLoaderPath(), VENDOR_DEVICE_CLASS_FIXED);
    const char *Cd = "PciRoot(0x0)/Pci(0x17,0x0)/Sata(0x1,0xFFFF,0x0)";
    // The CD's loader takes its key, as a loader asking for one does.
    M->AddMedium("cd loader", Cd, true).Loader->Run = [](const sim::ScriptedStart &) {
      IoRead8(0x60);
      return sim::ScriptedResult{};
    };
    M->AddOption(2, u"SATA CD", sim::DevicePathFromText(Cd), VENDOR_DEVICE_CLASS_REMOVABLE);
    const char *UsbrPort = "PciRoot(0x0)/Pci(0x14,0x0)/USB(0xB,0x0)";
    M->AddMedium("usbr loader", UsbrPort, true);
    M->AddOption(3, u"Intel USBr CD/DVD", sim::DevicePathFromText(UsbrPort));
    M->AddBbsOption(4, u"Intel USBr CD/DVD", "CDROM", 18);
    M->SetBootOrder({1, 2, 3, 4});
    M->SetUefiOrder({1, 2, 3});
    M->Amt.Set(sim::AmtQuery::UsbrBootRequested, Usbr);
    M->Asf.RequestBoot(SpecialCommand);
    ASSERT_EQ(M->StartTarvik(), EFI_SUCCESS);
    S = {};
  };
  auto Operation = [&](sim::Firmware &) {
    S.Status = M->MeBoot().RemoteBoot();
    S.Tried = M->OptionsTried().size();
    S.Clears = M->Clears();
    S.Keys = M->Kbc.Injected().size();
    M.reset();
  };
  auto Check = [&](sim::Firmware &, uint64_t Failed) {
    SCOPED_TRACE("allocation " + std::to_string(Failed));
    if (S.Status == EFI_UNSUPPORTED && Usbr) {
      EXPECT_EQ(S.Tried, 0u);
      EXPECT_EQ(S.Clears, 0u);
      EXPECT_EQ(S.Keys, 0u);
    } else {
      EXPECT_EQ(S.Status, Clean);
    }
  };
  auto Result = sim::SweepAllocationFailures(Setup, Operation, Check);
  EXPECT_GT(Result.Allocations, 0u);
  EXPECT_EQ(Result.Runs, Result.Allocations);
}

TEST_F(RemoteBootSweepTest, UsbRedirectionBoot) { Sweep(0, true, EFI_SUCCESS); }
TEST_F(RemoteBootSweepTest, ForceHardDriveBoot) { Sweep(ASF_SPECIAL_COMMAND_FORCE_HARD_DRIVE, false, EFI_SUCCESS); }
TEST_F(RemoteBootSweepTest, ForceCdDvdBoot) { Sweep(ASF_SPECIAL_COMMAND_FORCE_CD_DVD, false, EFI_SUCCESS); }

}  // namespace
}  // namespace tarviktest
