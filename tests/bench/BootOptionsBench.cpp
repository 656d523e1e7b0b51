// The option list and the free-number search on the simulator, with 16, 128
// and 1024 options. Besides the time, each case reports the GetVariable and
// SetVariable calls one operation makes (VariableCalls.h). The simulated
// store finds a variable, and the simulated pool a block, in constant time,
// so the growth shown is the library's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Firmware.h"
#include "Sweep.h"
#include "VariableCalls.h"
#include "fixtures/DevicePathFromText.h"
#include "fixtures/LoadOptions.h"
#include "options/LoadOptions.h"

namespace {

// A machine with Options options Boot0000.. listed in BootOrder, and BootNext
// naming the first, as on a machine that just asked for a one-time boot.
class Machine {
 public:
  explicit Machine(unsigned Options) {
    sim::BindLibrary(Fw_);
    std::vector<UINT16> Order;
    for (unsigned Number = 0; Number < Options; Number++) {
      sim::PresetLoadOption(Fw_, (UINT16)Number, OptionOf(Number));
      Order.push_back((UINT16)Number);
    }
    sim::PresetOrder(Fw_, u"BootOrder", Order);
    sim::PresetOrder(Fw_, u"BootNext", {0});
    Counting_ = std::make_unique<bench::CountVariableCalls>(Fw_);
  }

 private:
  // "Disk NNNN" on PciRoot(0x0)/Pci(0x1F,0x2)/Sata(N,0xFFFF,0x0), with the trailer.
  static sim::LoadOption OptionOf(unsigned Number) {
    char Text[16];
    snprintf(Text, sizeof(Text), "Disk %04X", Number);
    char Path[64];
    snprintf(Path, sizeof(Path), "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x%X,0xFFFF,0x0)", Number);
    return {.Description = std::u16string(Text, Text + strlen(Text)),
            .FilePathList = sim::DevicePathFromText(Path),
            .VendorFlags = 0};
  }

  sim::Firmware Fw_;
  std::unique_ptr<bench::CountVariableCalls> Counting_;
};

void BM_GetBootOptionEntries(benchmark::State &State) {
  Machine M((unsigned)State.range(0));
  bench::VariableCalls Before = bench::gCalls;
  for (auto _ : State) {
    UINTN Count = 0;
    BootOptionEntry *Array = GetBootOptionEntries(&Count);
    if (Array == NULL || Count != (UINTN)State.range(0) + 1) {
      State.SkipWithError("the list is not complete");
      break;
    }
    FreeBootOptionEntries(Array, Count);
  }
  bench::ReportCalls(State, Before, (unsigned)State.range(0) + 1);
}

// Options 0..N-1 are listed and BootNext holds 0: the answer, N, is the
// last candidate a search would reach.
void BM_FindFreeOptionNumber(benchmark::State &State) {
  Machine M((unsigned)State.range(0));
  bench::VariableCalls Before = bench::gCalls;
  for (auto _ : State) {
    UINT16 Number = 0;
    if (FindFreeOptionNumber(u"BootOrder", &Number) != EFI_SUCCESS || Number != State.range(0)) {
      State.SkipWithError("wrong free number");
      break;
    }
    benchmark::DoNotOptimize(Number);
  }
  bench::ReportCalls(State, Before);
}

BENCHMARK(BM_GetBootOptionEntries)->Arg(16)->Arg(128)->Arg(1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindFreeOptionNumber)->Arg(16)->Arg(128)->Arg(1024)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
