// A whole boot of Tarvik on the usual machine: the platform boot manager
// publishes its hook table, the DXE dispatcher loads Tarvik from the
// firmware volume, the boot manager calls the hooks, and the management
// engine asks for a forced hard-drive boot: the disk's loader starts from
// the option the refresh made for it. (The Startup Menu and the hotkeys of
// a whole boot are in TarvikWithPenlowTest.cpp, on Penlow's machine.)
#include "Hobs.h"
#include "Machine.h"
#include "Markers.h"
#include "MeMessageStandIn.h"
#include "MePolicyStandIn.h"
#include "MeStateStandIns.h"
#include "Protocol/BootRefreshMarkerProtocol.h"
#include "SimulatedBootManager.h"
#include "Sweep.h"
#include "TarvikMachine.h"
#include "UefiBootServicesTableLib.h"
#include "VendorVariables.h"

namespace tarviktest {
namespace {

// ---- A forced hard-drive boot ---------------------------------------------------

constexpr UINT8 kForceHardDriveBoot = 0x02;

// The usual machine, with a loader on its SATA disk's ESP, the vendor boot
// orders listing Boot0000 (not there yet) with UEFI boot on, the refresh
// marker, and the engine's stand-ins.
class TarvikDiskBootTest : public sim::SimTest {
 protected:
  TarvikDiskBootTest() {
    M.emplace(fw, sim::MachineOptions{.BootLoader = fw.Images().PeStubBytes(Loader)});
    M->Root->AddFunction(0, 31, 0, &Lpc);
    Hobs.emplace(fw, sim::HobListBuilder()
                         .Guid(gMeInfoHobGuid, InfoHobData(kMeAvailable))
                         .Guid(gMePlatformHobGuid, PlatformHobData(kAllPlatformFlags))
                         .Build());
    sim::BindLibrary(fw);
    for (const CHAR16 *Name : {OQ_UEFI_BOOT_ORDER_VARIABLE_NAME, OQ_LEGACY_BOOT_ORDER_VARIABLE_NAME}) {
      VendorBootOrder Order{};
      if (Name == OQ_UEFI_BOOT_ORDER_VARIABLE_NAME) {
        Order.Count = 1;
        Order.Sequence[0] = 1;
        Order.OptionNumbers[0] = 0x0000;
        Order.OptionEnabled[0] = 1;
        Order.ClassEnabled = 1;
      }
      const auto *Bytes = reinterpret_cast<const uint8_t *>(&Order);
      fw.Variables().Preset(Name, gOqVariableGuid, OQ_VARIABLE_ATTRIBUTES,
                            std::vector<uint8_t>(Bytes, Bytes + sizeof(Order)));
    }
    fw.Variables().Preset(OQ_BOOT_OPTIONS_VARIABLE_NAME, gOqVariableGuid, OQ_VARIABLE_ATTRIBUTES,
                          std::vector<uint8_t>(sizeof(VendorBootOptions), 0));
  }
  ~TarvikDiskBootTest() override {
    Platform.reset();
    M.reset();
  }

  std::shared_ptr<sim::ScriptedImage> Loader =
      fw.Images().AddScripted("disk loader", [this](const sim::ScriptedStart &) {
        if (auto V = fw.Variables().Read(u"BootCurrent", gEfiGlobalVariableGuid)) {
          BootCurrentInLoader = V->Data;
        }
        return sim::ScriptedResult{};
      });
  std::vector<uint8_t> BootCurrentInLoader;
  std::optional<SimulatedBootManager> Platform{std::in_place, fw};
  std::optional<sim::Machine> M;
  sim::PciConfig Lpc = sim::PciConfig::Endpoint(0x8086, 0xA143, 0x06, 0x01);
  std::optional<sim::HobList> Hobs;
  sim::AmtStateStandIn Amt{fw};
  sim::AsfBootOptionsStandIn Asf{fw};
  sim::MeMessageStandIn Me{fw};
  sim::MePolicyStandIn Policy{fw};
  sim::AccessCheckStandIn Access{fw};
  sim::MarkerStandIn RefreshMarker{fw, gBootRefreshMarkerProtocolGuid};
};

TEST_F(TarvikDiskBootTest, AForcedHardDriveBootStartsTheLoaderOfTheOptionTheRefreshCreated) {
  Asf.RequestBoot(kForceHardDriveBoot);
  EFI_HANDLE Tarvik = LoadTarvikFromVolume(fw, *M->Volume);
  ASSERT_NE(Tarvik, nullptr);
  ASSERT_EQ(gBS->StartImage(Tarvik, nullptr, nullptr), EFI_SUCCESS);
  KeepTarvikRecords(fw);
  ASSERT_FALSE(fw.Variables().Read(u"Boot0000", gEfiGlobalVariableGuid).has_value());
  auto Seen = Platform->Run();
  EXPECT_FALSE(Seen.RequestAbsent);
  ASSERT_EQ(Loader->Starts.size(), 1u);
  auto Option = fw.Variables().Read(u"Boot0000", gEfiGlobalVariableGuid);
  ASSERT_TRUE(Option.has_value()) << "made by the refresh before the boot";
  auto Disk = M->Disk->Path();
  Disk.resize(Disk.size() - END_DEVICE_PATH_LENGTH);
  EXPECT_TRUE(std::search(Option->Data.begin(), Option->Data.end(), Disk.begin(), Disk.end()) != Option->Data.end());
  EXPECT_EQ(BootCurrentInLoader, (std::vector<uint8_t>{0, 0}));
  // The loader returned: nothing else booted, and the remote boot answers
  // the legacy BIOS lookup's status (there is none).
  EXPECT_EQ(Seen.Requests, EFI_NOT_FOUND);
  // The boot policy's copies of the vendor variables stay with Tarvik.
  fw.Pool().KeepIf(
      [](const sim::PoolBlock &B) { return B.Size == sizeof(VendorBootOrder) || B.Size == sizeof(VendorBootOptions); });
}

}  // namespace
}  // namespace tarviktest
