// The option list and the free-number search on the simulator, with 16, 128
// and 1024 options. Besides the time, each case reports the GetVariable and
// SetVariable calls one operation makes (counted by wrapping the runtime
// services of the simulated machine).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Firmware.h"
#include "LoadOptions.h"
#include "Sweep.h"

namespace {

constexpr UINT32 NV_BS_RT = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

struct ServiceCounts {
  uint64_t GetVariable = 0;
  uint64_t SetVariable = 0;
};
ServiceCounts gCounts;
EFI_GET_VARIABLE gRealGetVariable;
EFI_SET_VARIABLE gRealSetVariable;

EFI_STATUS EFIAPI CountingGetVariable(CHAR16 *Name, EFI_GUID *Guid, UINT32 *Attributes, UINTN *Size, VOID *Data) {
  gCounts.GetVariable++;
  return gRealGetVariable(Name, Guid, Attributes, Size, Data);
}

EFI_STATUS EFIAPI CountingSetVariable(CHAR16 *Name, EFI_GUID *Guid, UINT32 Attributes, UINTN Size, VOID *Data) {
  gCounts.SetVariable++;
  return gRealSetVariable(Name, Guid, Attributes, Size, Data);
}

std::vector<uint8_t> Le16(uint16_t Value) { return {(uint8_t)Value, (uint8_t)(Value >> 8)}; }

std::u16string BootName(unsigned Number) {
  char Text[16];
  snprintf(Text, sizeof(Text), "Boot%04X", Number);
  return std::u16string(Text, Text + 8);
}

// A machine with Options options Boot0000.. listed in BootOrder, and BootNext
// naming the first, as on a machine that just asked for a one-time boot.
class Machine {
 public:
  explicit Machine(unsigned Options) {
    sim::BindLibrary(Fw_);
    std::vector<uint8_t> Order;
    for (unsigned Number = 0; Number < Options; Number++) {
      Fw_.Variables().Preset(BootName(Number), gEfiGlobalVariableGuid, NV_BS_RT, OptionBytes(Number));
      auto Entry = Le16((uint16_t)Number);
      Order.insert(Order.end(), Entry.begin(), Entry.end());
    }
    Fw_.Variables().Preset(u"BootOrder", gEfiGlobalVariableGuid, NV_BS_RT, Order);
    Fw_.Variables().Preset(u"BootNext", gEfiGlobalVariableGuid, NV_BS_RT, Le16(0));
    EFI_RUNTIME_SERVICES *Rt = Fw_.RuntimeServices();
    gRealGetVariable = Rt->GetVariable;
    gRealSetVariable = Rt->SetVariable;
    Rt->GetVariable = CountingGetVariable;
    Rt->SetVariable = CountingSetVariable;
  }
  ~Machine() {
    Fw_.RuntimeServices()->GetVariable = gRealGetVariable;
    Fw_.RuntimeServices()->SetVariable = gRealSetVariable;
  }

 private:
  // "Disk NNNN" on PciRoot(0x0)/Pci(0x1F,0x2)/Sata(N,0xFFFF,0x0), with the trailer.
  static std::vector<uint8_t> OptionBytes(unsigned Number) {
    std::vector<uint8_t> Out = {1, 0, 0, 0, 0, 0};
    char Text[16];
    snprintf(Text, sizeof(Text), "Disk %04X", Number);
    for (const char *C = Text; *C; C++) {
      Out.push_back((uint8_t)*C);
      Out.push_back(0);
    }
    Out.insert(Out.end(), {0, 0});
    std::vector<uint8_t> Path = {0x02, 0x01, 0x0C, 0x00, 0xD0, 0x41, 0x03, 0x0A, 0, 0, 0, 0,
                                 0x01, 0x01, 0x06, 0x00, 0x02, 0x1F,
                                 0x03, 0x12, 0x0A, 0x00, (uint8_t)Number, (uint8_t)(Number >> 8), 0xFF, 0xFF, 0, 0,
                                 0x7F, 0xFF, 0x04, 0x00};
    Out[4] = (uint8_t)Path.size();
    Out.insert(Out.end(), Path.begin(), Path.end());
    Out.insert(Out.end(), {0, 0, 0, 0, 0x49, 0x53, 0x51, 0x4F});
    return Out;
  }

  sim::Firmware Fw_;
};

void ReportCalls(benchmark::State &State, const ServiceCounts &Before) {
  State.counters["GetVariable"] =
      benchmark::Counter((double)(gCounts.GetVariable - Before.GetVariable), benchmark::Counter::kAvgIterations);
  State.counters["SetVariable"] =
      benchmark::Counter((double)(gCounts.SetVariable - Before.SetVariable), benchmark::Counter::kAvgIterations);
}

void BM_GetBootOptionEntries(benchmark::State &State) {
  Machine M((unsigned)State.range(0));
  ServiceCounts Before = gCounts;
  for (auto _ : State) {
    UINTN Count = 0;
    BootOptionEntry *Array = GetBootOptionEntries(&Count);
    if (Array == NULL || Count != (UINTN)State.range(0) + 1) {
      State.SkipWithError("the list is not complete");
      break;
    }
    FreeBootOptionEntries(Array, Count);
  }
  ReportCalls(State, Before);
}

// Options 0..N-1 are listed and BootNext holds 0: the answer, N, is the
// last candidate a search would reach.
void BM_FindFreeOptionNumber(benchmark::State &State) {
  Machine M((unsigned)State.range(0));
  ServiceCounts Before = gCounts;
  for (auto _ : State) {
    UINT16 Number = 0;
    if (FindFreeOptionNumber(u"BootOrder", &Number) != EFI_SUCCESS || Number != State.range(0)) {
      State.SkipWithError("wrong free number");
      break;
    }
    benchmark::DoNotOptimize(Number);
  }
  ReportCalls(State, Before);
}

BENCHMARK(BM_GetBootOptionEntries)->Arg(16)->Arg(128)->Arg(1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindFreeOptionNumber)->Arg(16)->Arg(128)->Arg(1024)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
