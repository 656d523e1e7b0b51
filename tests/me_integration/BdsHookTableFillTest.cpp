// The fill of BdsHookTable during Tarvik's library initialisation: the
// filled range compared byte for byte with an image written here from the
// paths' text forms, what the pointers lead to, the bytes that stay the boot
// manager's, and the fill's independence of the pool.
#include <cstring>

#include "DevicePathFromText.h"
#include "HookTableMachine.h"
#include "PathBytes.h"
#include "Sweep.h"
#include "UefiBootServicesTableLib.h"

namespace tarviktest {
namespace {

using sim::DevicePathFromText;

// What the boot manager had in the table before Tarvik: nothing Tarvik does
// not own may change.
constexpr uint8_t kUntouched = 0xEE;
constexpr size_t kFilledRange = offsetof(BdsHookTable, Reserved138);

void Place(std::vector<uint8_t> &Image, size_t At, const std::vector<uint8_t> &Bytes) {
  ASSERT_LE(At + Bytes.size(), Image.size());
  std::memcpy(Image.data() + At, Bytes.data(), Bytes.size());
}

// The filled range as the boot manager must find it. The pointer members
// are compared by what they point to, so their bytes are masked here.
std::vector<uint8_t> ExpectedImage() {
  std::vector<uint8_t> Image(kFilledRange, kUntouched);
  Place(Image, 0x00, DevicePathFromText("UsbClass(0xFFFF,0xFFFF,0x3,0x1,0x1)"));
  Place(Image, 0x0F, DevicePathFromText("PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0303,0x0)"));
  Place(Image, 0x31, DevicePathFromText("PciRoot(0x0)/Pci(0x2,0x0)/AcpiAdr(0x80013400)"));
  Place(Image, 0x70, DevicePathFromText("PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0501,0x0)/Uart(115200,8,N,1)/VenPcAnsi()"));
  const uint8_t Guid[16] = {0xf8, 0xb1, 0x58, 0xc3, 0x88, 0x8a, 0xb6, 0x40,
                            0x89, 0xbb, 0x28, 0xec, 0xd6, 0xed, 0xdb, 0x24};
  Place(Image, 0xE0, std::vector<uint8_t>(Guid, Guid + 16));
  Image[0x100] = 1;
  Image[0x110] = 3;
  Image[0x120] = 1;
  return Image;
}

constexpr size_t kPointerMembers[] = {0x50, 0x58, 0x60, 0x68,  0xC0,  0xC8,  0xD0,
                                      0xD8, 0xF0, 0xF8, 0x108, 0x118, 0x128, 0x130};

std::vector<uint8_t> FilledBytes(const BdsHookTable &Table) {
  std::vector<uint8_t> Bytes(kFilledRange);
  std::memcpy(Bytes.data(), &Table, kFilledRange);
  for (size_t At : kPointerMembers) {
    std::memset(Bytes.data() + At, kUntouched, 8);
  }
  return Bytes;
}

struct Entry {
  std::vector<uint8_t> Path;  // empty for NULL
  UINT64 Type;
  bool operator==(const Entry &) const = default;
};

std::vector<Entry> Walk(const BdsConnectEntry *List) {
  std::vector<Entry> Out;
  for (size_t I = 0; I < 16; I++) {
    Out.push_back({List[I].Path ? sim::PathBytes(List[I].Path) : std::vector<uint8_t>{}, List[I].Type});
    if (List[I].Path == nullptr) {
      break;
    }
  }
  return Out;
}

class BdsHookTableFillTest : public HookTableTest {
 protected:
  BdsHookTableFillTest() { std::memset(Bds.Table(), kUntouched, kFilledRange); }
};

TEST_F(BdsHookTableFillTest, TheFilledRangeIsTheBootManagersImage) {
  StartWithHooks();
  const BdsHookTable &T = Hooks();
  EXPECT_EQ(FilledBytes(T), ExpectedImage());

  const std::vector<Entry> Consoles = {
      {DevicePathFromText("PciRoot(0x0)/Pci(0x2,0x0)"), 1},
      {DevicePathFromText("PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0303,0x0)"), 4},
      {DevicePathFromText("PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0303,0x1)"), 4},
      {DevicePathFromText("PciRoot(0x0)/Pci(0x14,0x0)/USB(0xA,0x0)"), 4},
      {{}, 0},
  };
  const std::vector<Entry> Controllers = {
      {DevicePathFromText("PciRoot(0x0)/Pci(0x17,0x0)"), 0},
      {DevicePathFromText("PciRoot(0x0)/Pci(0x14,0x0)"), 1},
      {{}, 0},
  };
  ASSERT_NE(T.ConsoleConnectList, nullptr);
  ASSERT_NE(T.ControllerConnectList, nullptr);
  EXPECT_EQ(Walk(T.ConsoleConnectList), Consoles);
  EXPECT_EQ(Walk(T.ControllerConnectList), Controllers);
  EXPECT_EQ(T.SataControllerPath, T.ControllerConnectList[0].Path) << "one object";
  EXPECT_EQ(sim::PathBytes(T.LanControllerPath), DevicePathFromText("PciRoot(0x0)/Pci(0x1F,0x6)"));
  // The lists and paths live in the image, not in pool the boot could take back.
  for (const void *P :
       {static_cast<const void *>(T.ConsoleConnectList), static_cast<const void *>(T.ControllerConnectList),
        static_cast<const void *>(T.LanControllerPath), static_cast<const void *>(T.SataControllerPath)}) {
    EXPECT_FALSE(fw.Pool().IsLive(P));
  }

  const void *Hooked[] = {reinterpret_cast<const void *>(T.MeBootRequestAbsent),
                          reinterpret_cast<const void *>(T.PrepareMeConsoles),
                          reinterpret_cast<const void *>(T.NothingHook),
                          reinterpret_cast<const void *>(T.RunMeBootRequests),
                          reinterpret_cast<const void *>(T.RegisterMeHotkeys),
                          reinterpret_cast<const void *>(T.SelectSolTextMode),
                          reinterpret_cast<const void *>(T.InstallStoredOptionRoms),
                          reinterpret_cast<const void *>(T.DispatchAddInOptionRoms),
                          reinterpret_cast<const void *>(T.QueryMenuRequest),
                          reinterpret_cast<const void *>(T.ReportMeFirmwareState)};
  for (size_t I = 0; I < std::size(Hooked); I++) {
    EXPECT_NE(Hooked[I], nullptr) << I;
    for (size_t J = 0; J < I; J++) {
      EXPECT_NE(Hooked[I], Hooked[J]) << I << " " << J;
    }
  }
  // The empty hook leaves no trace.
  uint64_t Before = fw.Record().Stamp().Seq;
  T.NothingHook();
  EXPECT_EQ(fw.Record().Stamp().Seq, Before + 1);
  EXPECT_EQ(Bds.Table()->ProtectedDescriptionList, nullptr) << "the members of others stay";
}

TEST_F(TarvikTest, ATableWithoutInterfaceOrPublishedLaterGetsNothing) {
  fw.Handles().Add(gBdsHookTableGuid, nullptr);
  EXPECT_EQ(StartTarvik(), EFI_SUCCESS);
  EXPECT_FALSE(MeBoot().BootOptionsPresent()) << "the rest of Tarvik works";

  // A table that comes after Tarvik's initialisation is not filled.
  sim::BdsHookTableStandIn Late(fw, sim::Placement::Deferred);
  Late.Publish();
  const auto *Bytes = reinterpret_cast<const uint8_t *>(Late.Table());
  EXPECT_TRUE(std::all_of(Bytes, Bytes + sizeof(BdsHookTable), [](uint8_t B) { return B == 0; }));
}

TEST(BdsHookTableFillSweepTest, EveryAllocationFailureOfTheStartUpLeavesTheTableWhole) {
  std::unique_ptr<TarvikMachine> M;
  std::unique_ptr<sim::BdsHookTableStandIn> Bds;
  std::vector<uint8_t> Seen;
  auto Setup = [&](sim::Firmware &Fw) {
    Bds = std::make_unique<sim::BdsHookTableStandIn>(Fw);
    std::memset(Bds->Table(), kUntouched, kFilledRange);
    M = std::make_unique<TarvikMachine>(Fw);
    ASSERT_NE(M->LoadTarvik(), nullptr);
  };
  auto Operation = [&](sim::Firmware &Fw) {
    M->StartTarvik();
    Seen = FilledBytes(*Bds->Table());
    EXPECT_NE(Bds->Table()->RunMeBootRequests, nullptr);
    M.reset();
    Bds.reset();
  };
  auto Check = [&](sim::Firmware &, uint64_t Failed) {
    SCOPED_TRACE("allocation " + std::to_string(Failed));
    EXPECT_EQ(Seen, ExpectedImage());
  };
  auto Result = sim::SweepAllocationFailures(Setup, Operation, Check);
  EXPECT_GE(Result.Allocations, 3u);
}

}  // namespace
}  // namespace tarviktest
