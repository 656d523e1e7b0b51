/*
 * Binds the library to a machine and repeats an operation with one allocation failing at a time. A
 * clean run yields the number of allocations, which sets how many failing runs follow. Each run
 * builds its own machine, and faults are collected during the run and reported afterwards with a
 * prefix naming it.
 */
#include "Sweep.h"

#include "ImageEntry.h"

namespace sim {

void BindLibrary(Firmware &Fw) {
  if (LibraryConstructor(Fw.ImageHandle(), Fw.SystemTable()) != EFI_SUCCESS) {
    ReportFault("LibraryConstructor failed on the simulated firmware");
  }
}

namespace {
// One run on a fresh machine; Failing is the ordinal of the allocation of
// the operation that fails (0 for none). Returns the operation's allocations.
uint64_t RunOnce(const std::function<void(Firmware &)> &Setup, const std::function<void(Firmware &)> &Operation,
                 const std::function<void(Firmware &, uint64_t)> &Check, uint64_t Failing) {
  Firmware *Outer = Firmware::CurrentOrNull();
  uint64_t Count = 0;
  {
    Firmware Fw;
    BindLibrary(Fw);
    Setup(Fw);
    // Setup's allocations are excluded here: if it leaves the count at 5, Failing 2 arms ordinal
    // 7.
    const uint64_t Base = Fw.Pool().AllocationCount();
    if (Failing != 0) {
      Fw.Pool().FailAt(Base + Failing);
    }
    auto Outcome = Fw.RunBoot([&] { Operation(Fw); });
    (void)Outcome;
    Count = Fw.Pool().AllocationCount() - Base;
    if (Check && Failing != 0) {
      Check(Fw, Failing);
    }
    Fw.CheckLeaks();
  }
  // The library still points at the machine just destroyed, so a surrounding one must be bound
  // again.
  if (Outer != nullptr) {
    BindLibrary(*Outer);
  }
  return Count;
}

// Runs Fn with faults collected, then reports each with Prefix in front.
template <class F> auto WithPrefix(const std::string &Prefix, F &&Fn) {
  std::vector<std::string> Faults;
  // Fn must return a default-constructible, assignable type; void will not compile.
  decltype(Fn()) Value;
  {
    FaultCollector Collect;
    Value = Fn();
    Faults = Collect.Faults();
  }
  for (const auto &Fault : Faults) {
    ReportFault(Prefix + Fault);
  }
  return Value;
}
}  // namespace

SweepResult SweepAllocationFailures(const std::function<void(Firmware &)> &Setup,
                                    const std::function<void(Firmware &)> &Operation,
                                    const std::function<void(Firmware &, uint64_t Failed)> &Check) {
  SweepResult Result;
  Result.Allocations = WithPrefix("in the run without failures: ", [&] { return RunOnce(Setup, Operation, {}, 0); });
  // A clean run with 3 allocations gives runs for K = 1, 2 and 3; one with none gives no failing
  // run.
  for (uint64_t K = 1; K <= Result.Allocations; K++) {
    WithPrefix("with allocation " + std::to_string(K) + " of " + std::to_string(Result.Allocations) + " failing: ",
               [&] { return RunOnce(Setup, Operation, Check, K); });
    Result.Runs++;
  }
  return Result;
}

}  // namespace sim
