// ConnectDevicePath and ConnectAll over simulated drivers of the UEFI
// driver model.
#include <memory>

#include "DevicePathLib.h"
#include "PathText.h"
#include "SimTest.h"
#include "UefiBootServicesTableLib.h"
#include "boot_file/BootFileLocation.h"

using namespace oqtest;

namespace {

// Exercises path-wise and machine-wide connection against a simulated bus driver, checking which
// handles appear and whether the dispatcher ran. The fixture installs PciRoot(0x0) as the starting
// handle, and each start of the bus driver adds one child, so a longer path has to be connected
// step by step. A test registers the driver either directly or through a pending dispatcher entry,
// which separates a plain connect from one that needs a dispatch first.
constexpr const char *kTarget = "PciRoot(0x0)/Pci(0x1C,0x0)/Pci(0x0,0x0)/Sata(0x0,0xFFFF,0x0)";

class ConnectDevicesTest : public sim::SimTest {
 protected:
  ConnectDevicesTest() { Root = AddHandle(P("PciRoot(0x0)")); }

  EFI_HANDLE AddHandle(PathBytes Path) {
    // The installed interface points into these bytes, so they must live as long as the handle.
    // Holding each path through its own pointer keeps it in place when the vector grows.
    Paths.push_back(std::make_unique<PathBytes>(std::move(Path)));
    // A null handle asks Install for a new one, so each call produces a separate controller.
    EFI_HANDLE Handle = nullptr;
    EXPECT_EQ(fw.Handles().Install(&Handle, &gEfiDevicePathProtocolGuid, EFI_NATIVE_INTERFACE, Paths.back()->data()),
              EFI_SUCCESS);
    return Handle;
  }

  // A bus driver that produces the child the remaining path names: the
  // controller's path followed by the remaining path's first node.
  sim::Driver BusDriver() {
    sim::Driver D;
    D.Name = "bus";
    D.Supported = [this](EFI_HANDLE, EFI_HANDLE Controller, EFI_DEVICE_PATH_PROTOCOL *Remaining) -> EFI_STATUS {
      // Recorded before the decision, so refused controllers show up as well; the ConnectAll test
      // relies on this.
      Asked.push_back({Controller, Remaining != nullptr});
      return Remaining != nullptr && !IsDevicePathEnd(Remaining) ? EFI_SUCCESS : EFI_UNSUPPORTED;
    };
    D.Start = [this](EFI_HANDLE, EFI_HANDLE Controller, EFI_DEVICE_PATH_PROTOCOL *Remaining) -> EFI_STATUS {
      PathBytes Parent = sim::PathBytes(fw.Handles().DevicePathOf(Controller));
      // Copies just the first remaining node and closes it with an end node of length 4. From
      // PciRoot(0x0), the first start for kTarget yields PciRoot(0x0)/Pci(0x1C,0x0); two more
      // starts add Pci(0x0,0x0) and the Sata node.
      PathBytes Node((uint8_t *)Remaining, (uint8_t *)Remaining + DevicePathNodeLength(Remaining));
      Node.insert(Node.end(), {0x7F, 0xFF, 0x04, 0x00});
      AddHandle(sim::AppendPath(Parent, Node));
      return EFI_SUCCESS;
    };
    return D;
  }

  EFI_HANDLE Root = nullptr;
  std::vector<std::unique_ptr<PathBytes>> Paths;
  std::vector<std::pair<EFI_HANDLE, bool>> Asked;  // controller, with a remaining path
};

TEST_F(ConnectDevicesTest, ConnectsNodeByNodeDownThePath) {
  fw.Handles().AddDriver(BusDriver());
  PathBytes Target = P(kTarget);
  EFI_HANDLE Last = nullptr;
  EXPECT_EQ(ConnectDevicePath(AsPath(Target), &Last), EFI_SUCCESS);
  ASSERT_NE(Last, nullptr);
  // The returned handle must be the one for the full path, not a parent reached on the way.
  EXPECT_EQ(sim::PathBytes(fw.Handles().DevicePathOf(Last)), Target);
  EXPECT_TRUE(fw.Dxe().Dispatched().empty());
  EXPECT_EQ(ConnectDevicePath(AsPath(Target), nullptr), EFI_SUCCESS);  // the handle is optional
}

TEST_F(ConnectDevicesTest, RunsTheDispatcherWhenAPassMakesNoProgress) {
  // The bus driver is registered only when the dispatcher runs this entry, so the first pass finds
  // nothing that could extend the path.
  fw.Dxe().AddPendingDriver("bus driver image", [this] { fw.Handles().AddDriver(BusDriver()); });
  PathBytes Target = P(kTarget);
  EFI_HANDLE Last = nullptr;
  EXPECT_EQ(ConnectDevicePath(AsPath(Target), &Last), EFI_SUCCESS);
  EXPECT_EQ(sim::PathBytes(fw.Handles().DevicePathOf(Last)), Target);
  EXPECT_EQ(fw.Dxe().Dispatched(), std::vector<std::string>{"bus driver image"});
}

TEST_F(ConnectDevicesTest, DispatcherRunsOnlyAtApplicationLevel) {
  fw.Dxe().AddPendingDriver("bus driver image", [this] { fw.Handles().AddDriver(BusDriver()); });
  PathBytes Target = P(kTarget);
  EFI_TPL Old = gBS->RaiseTPL(TPL_CALLBACK);
  // The same setup as in the previous test, but at TPL_CALLBACK the pending driver stays
  // undispatched and the path cannot grow.
  EXPECT_EQ(ConnectDevicePath(AsPath(Target), nullptr), EFI_NOT_FOUND);
  gBS->RestoreTPL(Old);
  EXPECT_TRUE(fw.Dxe().Dispatched().empty());
}

TEST_F(ConnectDevicesTest, Failures) {
  EXPECT_EQ(ConnectDevicePath(nullptr, nullptr), EFI_INVALID_PARAMETER);
  // Nothing more to dispatch when the pass makes no progress.
  PathBytes Target = P(kTarget);
  EXPECT_EQ(ConnectDevicePath(AsPath(Target), nullptr), EFI_NOT_FOUND);
  // No handle at all on the path.
  PathBytes Elsewhere = P("PciRoot(0x1)/Pci(0x1,0x0)");
  EXPECT_EQ(ConnectDevicePath(AsPath(Elsewhere), nullptr), EFI_NOT_FOUND);
}

TEST_F(ConnectDevicesTest, ConnectAllConnectsEveryHandleThenDispatches) {
  EFI_HANDLE Other = AddHandle(P("PciRoot(0x1)"));
  fw.Handles().AddDriver(BusDriver());
  // The status reflects the dispatch, not the connecting: the handles were offered to the driver
  // even though this returns EFI_NOT_FOUND.
  EXPECT_EQ(ConnectAll(), EFI_NOT_FOUND);  // nothing was pending
  bool SawRoot = false;
  bool SawOther = false;
  for (auto [Controller, WithRemaining] : Asked) {
    SawRoot = SawRoot || Controller == Root;
    SawOther = SawOther || Controller == Other;
    // Without a remaining path the bus driver declines, so no children are added while ConnectAll
    // goes through the handles.
    EXPECT_FALSE(WithRemaining);
  }
  EXPECT_TRUE(SawRoot && SawOther);
  // A driver that does nothing is enough, since having dispatched something is what turns the
  // result into success.
  fw.Dxe().AddPendingDriver("late driver", [] {});
  EXPECT_EQ(ConnectAll(), EFI_SUCCESS);
}

}  // namespace
