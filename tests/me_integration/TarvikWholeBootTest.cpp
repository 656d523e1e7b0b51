// Whole boots on the simulator with both images: the platform boot manager
// publishes its hook table, the DXE dispatcher loads Tarvik from the
// firmware volume, and the boot manager calls the hooks. In one boot the
// management engine asks for the Startup Menu and Penlow, loaded by its file
// GUID, shows it with Tarvik's entries; in another F6 arrives through a key
// notification; in a third the engine asks for a forced hard-drive boot and
// the disk's loader starts after the refresh made its option.
#include "DevicePathFromText.h"
#include "Hobs.h"
#include "Machine.h"
#include "Markers.h"
#include "MeMessageStandIn.h"
#include "MePolicyStandIn.h"
#include "MeStateStandIns.h"
#include "PathBytes.h"
#include "PenlowFixture.h"
#include "Protocol/BootRefreshMarkerProtocol.h"
#include "Protocol/MebxReadyProtocol.h"
#include "SimulatedBootManager.h"
#include "Sweep.h"
#include "TarvikMachine.h"
#include "TextConsole.h"
#include "UefiBootServicesTableLib.h"
#include "VendorVariables.h"

namespace tarviktest {
namespace {

const std::u16string kCiraText = u"Start Intel\u00AE CIRA (F4)";
const std::u16string kMebxText = u"ME Setup (F6)";

// Loads Tarvik from a driver file of Volume and starts it, as the DXE
// dispatcher does; its records stay for the boot.
void DispatchTarvik(sim::Firmware &Fw, sim::FirmwareVolume &Volume) {
  Volume.AddImage(gTarvikFileGuid, Fw.Images().ModuleBytes(OQ_TARVIK_MODULE, EfiBootServicesCode), u"Tarvik",
                  EFI_FV_FILETYPE_DRIVER);
  std::vector<uint8_t> Path = Volume.FilePath(gTarvikFileGuid);
  EFI_HANDLE Tarvik = nullptr;
  ASSERT_EQ(gBS->LoadImage(FALSE, Fw.ImageHandle(), reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Path.data()), nullptr,
                           0, &Tarvik),
            EFI_SUCCESS);
  ASSERT_EQ(gBS->StartImage(Tarvik, nullptr, nullptr), EFI_SUCCESS);
  for (EFI_GUID *Guid : {&gStartupMenuExtensionF4Guid, &gStartupMenuExtensionF6Guid}) {
    VOID *Record = nullptr;
    ASSERT_EQ(gBS->LocateProtocol(Guid, nullptr, &Record), EFI_SUCCESS);
    Fw.Pool().Keep(Record);
  }
}

// Penlow's machine, with Penlow in the firmware volume, the engine's HOBs
// and stand-ins, and a USB keyboard.
class TarvikWholeBootTest : public penlowtest::PenlowTest {
 protected:
  TarvikWholeBootTest() {
    Volume.AddImage(gPenlowFileGuid, fw.Images().ModuleBytes(OQ_PENLOW_MODULE), u"Penlow");
    Hobs.emplace(fw, sim::HobListBuilder()
                         .Guid(gMeInfoHobGuid, InfoHobData(kMeAvailable))
                         .Guid(gMePlatformHobGuid, PlatformHobData(kAllPlatformFlags))
                         .Build());
    sim::BindLibrary(fw);
  }

  SimulatedBootManager Platform{fw};  // before Tarvik, which fills its table
  std::optional<sim::HobList> Hobs;
  sim::AmtStateStandIn Amt{fw};
  sim::AsfBootOptionsStandIn Asf{fw};
  sim::MeMessageStandIn Me{fw};
  sim::MePolicyStandIn Policy{fw, ME_POLICY_FLAG_MEBX_GRANTED};
  sim::TextInput Keyboard{fw, sim::DevicePathFromText("PciRoot(0x0)/Pci(0x14,0x0)/USB(0x3,0x0)"),
                          sim::TextInput::Options{.WireAsConIn = false}};
};

TEST_F(TarvikWholeBootTest, TheEngineAsksForTheMenuAndPenlowShowsItWithTarviksEntries) {
  Amt.Set(sim::AmtQuery::MenuRequested, true);
  DispatchTarvik(fw, Volume);
  Menu.Answers.Then(sim::MenuDisplayStandIn::ChooseText(u"Continue Boot"));
  auto Seen = Platform.Run();
  EXPECT_TRUE(Seen.RequestAbsent);
  EXPECT_TRUE(Seen.MenuRequested);
  EXPECT_EQ(Seen.Requests, EFI_SUCCESS) << "Penlow returns when the user continues the boot";

  // Penlow came from the volume by its file GUID, with the code 0xF0.
  bool PenlowStarted = false;
  for (const auto &Start : fw.Record().Starts) {
    auto File = sim::FvFileOf(Start.DevicePath);
    if (File && sim::SameGuid(*File, gPenlowFileGuid)) {
      PenlowStarted = true;
      EXPECT_EQ(Start.LoadOptions, (std::vector<uint8_t>{0xF0, 0x00}));
    }
  }
  EXPECT_TRUE(PenlowStarted);
  ASSERT_EQ(Menu.Calls.size(), 1u) << "the menu at once";
  auto Texts = Menu.Calls[0].Texts();
  EXPECT_NE(std::find(Texts.begin(), Texts.end(), kCiraText), Texts.end());
  EXPECT_NE(std::find(Texts.begin(), Texts.end(), kMebxText), Texts.end());
  EXPECT_EQ(Menu.Calls[0].CodeOf(kMebxText), 0xF6u);
  EXPECT_EQ(Access.Count(false), 1u) << "the access check before Penlow";
}

TEST_F(TarvikWholeBootTest, F6ArrivesThroughAKeyNotificationAndIsRecordedOnce) {
  sim::MarkerStandIn MebxReady(fw, gMebxReadyProtocolGuid);
  DispatchTarvik(fw, Volume);
  Policy.SetFlags(ME_POLICY_FLAG_CIRA_REQUEST);
  auto Seen = Platform.Run();
  EXPECT_NE(Seen.Hotkeys, nullptr);
  EXPECT_EQ(Seen.Requests, EFI_SUCCESS) << "nothing asked";
  EXPECT_EQ(Menu.Calls.size(), 0u);
  ASSERT_EQ(Keyboard.Notifications(), 2u) << "F4 and F6";

  Keyboard.Press(sim::Scan(SCAN_F6));
  EXPECT_EQ(Policy.Flags(), ME_POLICY_FLAG_MEBX_GRANTED) << "requested, and granted by the access check";
  Keyboard.Press(sim::Scan(SCAN_F6));
  Keyboard.Press(sim::Scan(SCAN_F4));
  EXPECT_EQ(Policy.Flags(), ME_POLICY_FLAG_MEBX_GRANTED);
  EXPECT_EQ(Access.Count(true), 1u) << "one hotkey per boot";
  EXPECT_EQ(Keyboard.Queued(), 3u) << "the keys still reach the console";
}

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

// Waits for the remote boot (MeBootProtocol's RemoteBoot), which another
// change builds; until then RemoteBoot boots nothing.
TEST_F(TarvikDiskBootTest, DISABLED_AForcedHardDriveBootStartsTheLoaderOfTheOptionTheRefreshCreated) {
  Asf.RequestBoot(kForceHardDriveBoot);
  DispatchTarvik(fw, *M->Volume);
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
