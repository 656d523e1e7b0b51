// The hooks through which the boot manager hands Tarvik the engine's
// requests for this boot: MeBootRequestAbsent, QueryMenuRequest and
// RunMeBootRequests, with their precedence (a pause before the Startup Menu
// before the remote boot), the access check before Penlow starts, the
// connect of the engine's storage redirection and the option refresh before
// the remote boot, and each hook's lookup of MeBootProtocol at every call.
#include <memory>
#include <string>

#include "BlockDevice.h"
#include "DevicePathFromText.h"
#include "HookTableMachine.h"
#include "ImageGuids.h"
#include "Markers.h"
#include "PathBytes.h"
#include "Protocol/BootRefreshMarkerProtocol.h"
#include "RecordingMeBoot.h"
#include "Sweep.h"
#include "TextConsole.h"
#include "UefiBootServicesTableLib.h"

namespace tarviktest {
namespace {

constexpr const char *kRedirectedDisk = "PciRoot(0x0)/Pci(0x16,0x2)/Ata(Secondary,Master,0x0)";
// A special command no handler knows: the remote boot answers
// EFI_UNSUPPORTED without booting anything.
constexpr UINT8 kUnknownSpecialCommand = 0x04;

// Tarvik from a volume that also holds a stand-in for Penlow, a keyboard as
// ConIn, the refresh marker, and the engine's storage redirection at
// 0:22.2 with its driver, which makes the redirected disk when it is
// connected; a driver of that disk shows whether the connect went down to
// the controller's children.
struct RequestMachine : TarvikMachine {
  explicit RequestMachine(sim::Firmware &F, bool WithRedirection = true) : TarvikMachine(F) {
    if (WithRedirection) {
      Controller_ = std::make_unique<sim::PciDevice>(Fw, Root, sim::PciConfig::Endpoint(0x8086, 0xA362, 0x01, 0x85),
                                                     sim::PciDevice::Options{.Device = 0x16, .Function = 2});
    }
    Penlow = Fw.Images().AddScripted("Penlow");
    Volume.AddImage(gPenlowFileGuid, Fw.Images().StubBytes(Penlow), u"Penlow");
    sim::Driver Redirection;
    Redirection.Name = "storage redirection";
    Redirection.Supported = [this](EFI_HANDLE, EFI_HANDLE Controller, EFI_DEVICE_PATH_PROTOCOL *) {
      return Controller_ && Controller == Controller_->Handle() && !Disk ? EFI_SUCCESS : EFI_UNSUPPORTED;
    };
    Redirection.Start = [this](EFI_HANDLE Driver, EFI_HANDLE Controller, EFI_DEVICE_PATH_PROTOCOL *) {
      VOID *Io = nullptr;
      gBS->OpenProtocol(Controller, &gEfiPciIoProtocolGuid, &Io, Driver, Controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
      Disk = std::make_unique<sim::BlockDevice>(Fw, sim::DevicePathFromText(kRedirectedDisk),
                                                sim::DiskImage{512, std::vector<uint8_t>(512 * 64)});
      gBS->OpenProtocol(Controller, &gEfiPciIoProtocolGuid, &Io, Driver, Disk->Handle(),
                        EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
      DiskConnectedAt = Fw.Record().Stamp().Seq;
      return EFI_SUCCESS;
    };
    Redirection.Stop = [this](EFI_HANDLE Driver, EFI_HANDLE Controller, UINTN, EFI_HANDLE *) {
      if (Disk) {
        gBS->CloseProtocol(Controller, &gEfiPciIoProtocolGuid, Driver, Disk->Handle());
        Disk.reset();
      }
      gBS->CloseProtocol(Controller, &gEfiPciIoProtocolGuid, Driver, Controller);
      return EFI_SUCCESS;
    };
    Fw.Handles().AddDriver(Redirection);
    sim::Driver OnDisk;
    OnDisk.Name = "on the redirected disk";
    OnDisk.Supported = [this](EFI_HANDLE, EFI_HANDLE Controller, EFI_DEVICE_PATH_PROTOCOL *) {
      return Disk && Controller == Disk->Handle() && !ChildConnected ? EFI_SUCCESS : EFI_UNSUPPORTED;
    };
    OnDisk.Start = [this](EFI_HANDLE, EFI_HANDLE, EFI_DEVICE_PATH_PROTOCOL *) {
      ChildConnected = true;
      return EFI_SUCCESS;
    };
    Fw.Handles().AddDriver(OnDisk);
  }

  // The controller goes first, while its driver can still stop.
  ~RequestMachine() { Controller_.reset(); }
  void Start() {
    ASSERT_NE(LoadTarvikFrom(Volume), nullptr);
    ASSERT_EQ(StartTarvik(), EFI_SUCCESS);
    ASSERT_NE(Bds.Table()->RunMeBootRequests, nullptr);
  }
  BdsHookTable &Hooks() { return *Bds.Table(); }
  // Starts of Penlow with the one start contract Tarvik uses: 0xF0.
  size_t MenuStarts() const {
    for (const auto &S : Penlow->Starts) {
      EXPECT_EQ(S.LoadOptions, (std::vector<uint8_t>{0xF0, 0x00}));
    }
    return Penlow->Starts.size();
  }
  // Boot options the refresh made for the redirected disk.
  bool RedirectedDiskHasAnOption() const {
    auto Option = Fw.Variables().Read(u"Boot0000", gEfiGlobalVariableGuid);
    if (!Option) {
      return false;
    }
    auto Path = sim::DevicePathFromText(kRedirectedDisk);
    return std::search(Option->Data.begin(), Option->Data.end(), Path.begin(), Path.end()) != Option->Data.end();
  }

  sim::BdsHookTableStandIn Bds{Fw};
  sim::FirmwareVolume Volume{Fw};
  std::shared_ptr<sim::ScriptedImage> Penlow;
  sim::TextInput Keyboard{Fw, sim::DevicePathFromText("PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0303,0x0)")};
  sim::MarkerStandIn RefreshMarker{Fw, gBootRefreshMarkerProtocolGuid};
  std::unique_ptr<sim::PciDevice> Controller_;
  std::unique_ptr<sim::BlockDevice> Disk;
  uint64_t DiskConnectedAt = 0;
  bool ChildConnected = false;
};

class MeBootRequestHooksTest : public sim::SimTest, public RequestMachine {
 protected:
  MeBootRequestHooksTest() : RequestMachine(fw) {}
};

class WithoutRedirectionTest : public sim::SimTest, public RequestMachine {
 protected:
  WithoutRedirectionTest() : RequestMachine(fw, false) {}
};

// ---- Precedence ----------------------------------------------------------------

struct RequestCase {
  std::string Name;
  bool Pause, Menu, BootRequest;
  // What happened.
  bool Waited, MenuShown, RemoteBoot;
  EFI_STATUS Status;
};

class RunMeBootRequestsTest : public MeBootRequestHooksTest, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(RunMeBootRequestsTest, CarriesOutTheFirstRequestOnly) {
  const RequestCase &C = GetParam();
  Amt.Set(sim::AmtQuery::PauseRequested, C.Pause);
  Amt.Set(sim::AmtQuery::MenuRequested, C.Menu);
  if (C.BootRequest) {
    Asf.RequestBoot(kUnknownSpecialCommand);
  }
  Start();
  Keyboard.PressWhenWaiting({sim::Char(u' ')});
  EXPECT_EQ(Hooks().MeBootRequestAbsent(), !C.BootRequest);
  EXPECT_EQ(Hooks().QueryMenuRequest(), C.Menu);
  EXPECT_EQ(Hooks().RunMeBootRequests(), C.Status);
  EXPECT_EQ(Keyboard.Queued(), C.Waited ? 1u : 0u) << "the key that ended the pause stays unread";
  EXPECT_EQ(MenuStarts(), C.MenuShown ? 1u : 0u);
  EXPECT_EQ(Disk != nullptr, C.RemoteBoot) << "the storage redirection is connected for the remote boot only";
  EXPECT_EQ(ChildConnected, C.RemoteBoot) << "recursively";
  EXPECT_EQ(RedirectedDiskHasAnOption(), C.RemoteBoot) << "and the options are refreshed before it";
  EXPECT_EQ(Access.Count(false), C.MenuShown ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Requests, RunMeBootRequestsTest,
                         ::testing::Values(
                             // The remote boot's answer to a command it does not know; it is the
                             // status RunMeBootRequests returns.
                             RequestCase{"PauseMenuAndBoot", true, true, true, true, false, false, EFI_SUCCESS},
                             RequestCase{"PauseOnly", true, false, false, true, false, false, EFI_SUCCESS},
                             RequestCase{"MenuAndBoot", false, true, true, false, true, false, EFI_SUCCESS},
                             RequestCase{"BootOnly", false, false, true, false, false, true, EFI_UNSUPPORTED},
                             RequestCase{"Nothing", false, false, false, false, false, false, EFI_SUCCESS}),
                         [](const ::testing::TestParamInfo<RequestCase> &I) { return I.param.Name; });

// ---- The Startup Menu ------------------------------------------------------------

TEST_F(MeBootRequestHooksTest, TheAccessCheckDecidesWhetherPenlowStarts) {
  Amt.Set(sim::AmtQuery::MenuRequested, true);
  Start();
  Access.CheckAccess.Then(EFI_ACCESS_DENIED);
  EXPECT_EQ(Hooks().RunMeBootRequests(), EFI_ACCESS_DENIED);
  EXPECT_EQ(MenuStarts(), 0u);

  Access.Withdraw();
  EXPECT_EQ(Hooks().RunMeBootRequests(), EFI_NOT_FOUND);
  EXPECT_EQ(MenuStarts(), 0u);

  // Penlow in no volume: the launch's failure.
  Access.Publish();
  ASSERT_TRUE(Volume.RemoveFile(gPenlowFileGuid));
  EXPECT_EQ(Hooks().RunMeBootRequests(), EFI_NOT_FOUND);
  EXPECT_EQ(Access.Count(false), 2u) << "checked, then not found";

  // Penlow's own answer is the hook's.
  Volume.AddImage(gPenlowFileGuid, Fw.Images().StubBytes(Penlow), u"Penlow");
  Penlow->Run = [](const sim::ScriptedStart &) { return sim::ScriptedResult{EFI_ABORTED}; };
  EXPECT_EQ(Hooks().RunMeBootRequests(), EFI_ABORTED);
  EXPECT_EQ(MenuStarts(), 1u);
}

// ---- The remote boot, and the lookup at every call ----------------------------------

TEST_F(MeBootRequestHooksTest, TheRemoteBootRunsThroughMeBootProtocolAfterTheConnectAndTheRefresh) {
  Start();
  RecordingMeBoot MeBoot(fw, Image());
  MeBoot.BootOptions = TRUE;
  MeBoot.RemoteBootStatus = EFI_SUCCESS;
  EXPECT_EQ(Hooks().RunMeBootRequests(), EFI_SUCCESS);
  EXPECT_EQ(MeBoot.Called(),
            (std::vector<std::string>{"PauseRequested", "MenuRequested", "BootOptionsPresent", "RemoteBoot"}));
  ASSERT_NE(DiskConnectedAt, 0u);
  EXPECT_TRUE(RedirectedDiskHasAnOption());
  uint64_t Refreshed = 0;
  for (const auto &W : fw.Record().VariableWrites) {
    if (W.Name == u"Boot0000") {
      Refreshed = W.Seq;
    }
  }
  EXPECT_LT(DiskConnectedAt, Refreshed);
  EXPECT_LT(Refreshed, MeBoot.SeqOf("RemoteBoot"));

  // An empty slot is no remote boot.
  MeBoot.Table.RemoteBoot = nullptr;
  EXPECT_EQ(Hooks().RunMeBootRequests(), EFI_UNSUPPORTED);
}

TEST_F(WithoutRedirectionTest, AFailedConnectStopsNeitherTheRefreshNorTheRemoteBoot) {
  sim::BlockDevice Sata(fw, sim::DevicePathFromText("PciRoot(0x0)/Pci(0x17,0x0)/Sata(0x0,0xFFFF,0x0)"),
                        sim::DiskImage{512, std::vector<uint8_t>(512 * 64)});
  Start();
  RecordingMeBoot MeBoot(fw, Image());
  MeBoot.BootOptions = TRUE;
  MeBoot.RemoteBootStatus = EFI_NOT_FOUND;
  EXPECT_EQ(Hooks().RunMeBootRequests(), EFI_NOT_FOUND) << "the remote boot's answer";
  EXPECT_EQ(MeBoot.Calls.back().Function, "RemoteBoot");
  EXPECT_TRUE(fw.Variables().Read(u"Boot0000", gEfiGlobalVariableGuid).has_value()) << "refreshed";
}

TEST_F(MeBootRequestHooksTest, WithoutMeBootProtocolTheHooksAnswerTheirNothingToDo) {
  Amt.Set(sim::AmtQuery::MenuRequested, true);
  Asf.RequestBoot(kUnknownSpecialCommand);
  Start();
  ASSERT_FALSE(Hooks().MeBootRequestAbsent());
  ASSERT_TRUE(Hooks().QueryMenuRequest());
  VOID *Tarviks = nullptr;
  ASSERT_EQ(gBS->HandleProtocol(Image(), &gMeBootProtocolGuid, &Tarviks), EFI_SUCCESS);
  ASSERT_EQ(gBS->UninstallProtocolInterface(Image(), &gMeBootProtocolGuid, Tarviks), EFI_SUCCESS);
  EXPECT_TRUE(Hooks().MeBootRequestAbsent());
  EXPECT_FALSE(Hooks().QueryMenuRequest());
  EXPECT_EQ(Hooks().RunMeBootRequests(), EFI_NOT_FOUND);
  // Installed with no interface, it is as good as none.
  EFI_HANDLE Empty = fw.Handles().Add(gMeBootProtocolGuid, nullptr);
  ASSERT_NE(Empty, nullptr);
  EXPECT_TRUE(Hooks().MeBootRequestAbsent());
  EXPECT_FALSE(Hooks().QueryMenuRequest());
  EXPECT_EQ(Hooks().RunMeBootRequests(), EFI_NOT_FOUND);
  EXPECT_EQ(MenuStarts(), 0u);
  EXPECT_EQ(Disk, nullptr);
}

TEST_F(MeBootRequestHooksTest, TheMenuQueryFetchesTheEnginesStateFirst) {
  // The ASF protocol arrives after Tarvik: the record is fetched by the
  // first call that initialises MeBootProtocol.
  Asf.Withdraw();
  Start();
  Asf.RequestBoot(kUnknownSpecialCommand);
  Asf.Publish();
  EXPECT_TRUE(Hooks().MeBootRequestAbsent()) << "BootOptionsPresent fetches nothing";
  EXPECT_FALSE(Hooks().QueryMenuRequest());
  EXPECT_FALSE(Hooks().MeBootRequestAbsent());
}

TEST_F(MeBootRequestHooksTest, APauseWithoutConsoleInputEndsAtOnce) {
  Amt.Set(sim::AmtQuery::PauseRequested, true);
  Start();
  fw.SetConsoleIn(nullptr, nullptr);
  EXPECT_EQ(Hooks().RunMeBootRequests(), EFI_UNSUPPORTED);
}

// ---- Allocation failures ---------------------------------------------------------------

TEST(RunMeBootRequestsSweepTest, EveryAllocationFailureOfTheMenuAndTheRemoteBootIsSurvived) {
  for (bool Menu : {true, false}) {
    SCOPED_TRACE(Menu ? "Startup Menu" : "remote boot");
    std::unique_ptr<RequestMachine> M;
    EFI_STATUS Status = EFI_NOT_STARTED;
    size_t Shown = 0;
    auto Setup = [&](sim::Firmware &Fw) {
      M = std::make_unique<RequestMachine>(Fw);
      M->Amt.Set(sim::AmtQuery::MenuRequested, Menu);
      M->Asf.RequestBoot(kUnknownSpecialCommand);
      M->Start();
    };
    auto Operation = [&](sim::Firmware &) {
      Status = M->Hooks().RunMeBootRequests();
      Shown = M->MenuStarts();
      M.reset();
    };
    auto Check = [&](sim::Firmware &, uint64_t Failed) {
      SCOPED_TRACE("allocation " + std::to_string(Failed));
      if (Menu) {
        EXPECT_TRUE(Status == EFI_SUCCESS || Status == EFI_OUT_OF_RESOURCES) << Status;
        EXPECT_EQ(Shown, Status == EFI_SUCCESS ? 1u : 0u);
      } else {
        EXPECT_EQ(Status, EFI_UNSUPPORTED) << "the remote boot runs whatever the refresh could do";
      }
    };
    auto Result = sim::SweepAllocationFailures(Setup, Operation, Check);
    // The path and load options of the launch; the refresh's lists and options.
    EXPECT_GE(Result.Allocations, Menu ? 2u : 5u);
  }
}

}  // namespace
}  // namespace tarviktest
