// The boot option refresh on the simulator, with 16, 128 and 1024 disks.
// BM_RefreshBootOptions: every disk already has its option, as on every boot
// after the first; each refresh then reads and must write nothing (the
// SetVariable counter is 0). BM_FirstRefresh: the same disks without
// options, the refresh that creates them (one iteration, a fresh machine).
// Besides the time, each case reports the GetVariable and SetVariable calls
// one refresh makes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "BlockDevice.h"
#include "DevicePathFromText.h"
#include "Disks.h"
#include "Firmware.h"
#include "options/LoadOptions.h"
#include "Protocol/BootRefreshMarkerProtocol.h"
#include "Sweep.h"
#include "VariableCalls.h"
#include "policy/VendorBootVariables.h"
#include "policy/BootPermission.h"
#include "policy/OptionByNumber.h"
#include "policy/EncryptedVolume.h"
#include "boot_file/BootFileLocation.h"
#include "remote_boot/RemoteBoot.h"
#include "remote_boot/OptionBlockIo.h"
#include "remote_boot/DevicePresence.h"
#include "enumeration/ProtectedDescription.h"
#include "enumeration/BootEnumeration.h"
#include "enumeration/OptionRefresh.h"
#include "fixtures/LoadOptions.h"

namespace {

std::string Text(const char *Format, unsigned Number) {
  char Buffer[96];
  snprintf(Buffer, sizeof(Buffer), Format, Number);
  return Buffer;
}

// Disks SATA port 0..N-1 with the model "DISK NNNN", and when Stored, the
// option the refresh makes for each, listed in BootOrder.
class Machine {
 public:
  Machine(unsigned Disks, bool Stored) {
    sim::BindLibrary(Fw_);
    Fw_.Variables().SetCapacity(16u << 20, 1u << 20, 64u << 10);
    std::vector<UINT16> Order;
    for (unsigned Number = 0; Number < Disks; Number++) {
      std::string Model = Text("DISK %04u", Number);
      auto Path = sim::DevicePathFromText(Text("PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x%X,0xFFFF,0x0)", Number));
      Disks_.push_back(std::make_unique<sim::BlockDevice>(Fw_, Path, sim::BlankDisk(1)));
      Info_.push_back(std::make_unique<sim::DiskInfo>(
          Fw_, *Disks_.back(),
          sim::DiskInfo::Options{.Interface = gEfiDiskInfoAhciInterfaceGuid, .Identify = sim::AtaIdentify(Model)}));
      if (Stored) {
        // The model field is padded with spaces, which collapse to one.
        std::string Description = Model + " ";
        const auto *Guid = reinterpret_cast<const uint8_t *>(&gAutoCreatedOptionGuid);
        sim::PresetLoadOption(Fw_, (UINT16)Number,
                              {.Description = std::u16string(Description.begin(), Description.end()),
                               .FilePathList = Path,
                               .OptionalData = std::vector<uint8_t>(Guid, Guid + sizeof(EFI_GUID)),
                               .VendorFlags = VENDOR_DEVICE_CLASS_FIXED});
        Order.push_back((UINT16)Number);
      }
    }
    if (Stored) {
      sim::PresetOrder(Fw_, u"BootOrder", Order);
    }
    Fw_.Handles().Add(gBootRefreshMarkerProtocolGuid, nullptr);
    Counting_ = std::make_unique<bench::CountVariableCalls>(Fw_);
  }
  ~Machine() {
    Counting_.reset();
    ReleaseVendorBootPolicyState();
    Info_.clear();
    Disks_.clear();
  }

 private:
  sim::Firmware Fw_;
  std::vector<std::unique_ptr<sim::BlockDevice>> Disks_;
  std::vector<std::unique_ptr<sim::DiskInfo>> Info_;
  std::unique_ptr<bench::CountVariableCalls> Counting_;
};

// Argument 0: the disks; argument 1: 1 when their options are stored.
void Refresh(benchmark::State &State) {
  Machine M((unsigned)State.range(0), State.range(1) != 0);
  bench::VariableCalls Before = bench::gCalls;
  for (auto _ : State) {
    if (RefreshBootOptions() != EFI_SUCCESS) {
      State.SkipWithError("the refresh failed");
      break;
    }
  }
  bench::ReportCalls(State, Before);
}

void BM_RefreshBootOptions(benchmark::State &State) { Refresh(State); }
void BM_FirstRefresh(benchmark::State &State) { Refresh(State); }

BENCHMARK(BM_RefreshBootOptions)->Args({16, 1})->Args({128, 1})->Args({1024, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstRefresh)->Args({16, 0})->Args({128, 0})->Args({1024, 0})->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
