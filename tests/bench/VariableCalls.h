// The GetVariable and SetVariable calls an operation makes on the simulated
// machine, counted by wrapping the machine's runtime services, and reported
// per iteration beside the time.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

#include "Firmware.h"

namespace bench {

struct VariableCalls {
  uint64_t GetVariable = 0;
  uint64_t SetVariable = 0;
};

inline VariableCalls gCalls;
inline EFI_GET_VARIABLE gRealGetVariable;
inline EFI_SET_VARIABLE gRealSetVariable;

inline EFI_STATUS EFIAPI CountingGetVariable(CHAR16 *Name, EFI_GUID *Guid, UINT32 *Attributes, UINTN *Size,
                                             VOID *Data) {
  gCalls.GetVariable++;
  return gRealGetVariable(Name, Guid, Attributes, Size, Data);
}

inline EFI_STATUS EFIAPI CountingSetVariable(CHAR16 *Name, EFI_GUID *Guid, UINT32 Attributes, UINTN Size,
                                             VOID *Data) {
  gCalls.SetVariable++;
  return gRealSetVariable(Name, Guid, Attributes, Size, Data);
}

// Counts the variable calls made on Fw while it lives (one at a time).
class CountVariableCalls {
 public:
  explicit CountVariableCalls(sim::Firmware &Fw) : Fw_(Fw) {
    EFI_RUNTIME_SERVICES *Rt = Fw_.RuntimeServices();
    gRealGetVariable = Rt->GetVariable;
    gRealSetVariable = Rt->SetVariable;
    Rt->GetVariable = CountingGetVariable;
    Rt->SetVariable = CountingSetVariable;
  }
  ~CountVariableCalls() {
    Fw_.RuntimeServices()->GetVariable = gRealGetVariable;
    Fw_.RuntimeServices()->SetVariable = gRealSetVariable;
  }
  CountVariableCalls(const CountVariableCalls &) = delete;
  CountVariableCalls &operator=(const CountVariableCalls &) = delete;

 private:
  sim::Firmware &Fw_;
};

// The calls since Before, per iteration, as the case's counters; with
// Options, also the GetVariable calls per listed option, which a reader that
// reads each option once keeps close to 1.
inline void ReportCalls(benchmark::State &State, const VariableCalls &Before, unsigned Options = 0) {
  const double Gets = (double)(gCalls.GetVariable - Before.GetVariable);
  State.counters["GetVariable"] = benchmark::Counter(Gets, benchmark::Counter::kAvgIterations);
  State.counters["SetVariable"] =
      benchmark::Counter((double)(gCalls.SetVariable - Before.SetVariable), benchmark::Counter::kAvgIterations);
  if (Options != 0 && State.iterations() != 0) {
    State.counters["GetVariablePerOption"] = Gets / (double)State.iterations() / Options;
  }
}

}  // namespace bench
