// One simulated machine. It owns real EFI_SYSTEM_TABLE, EFI_BOOT_SERVICES and
// EFI_RUNTIME_SERVICES tables whose every slot is an EFIAPI function keeping
// UEFI 2.10's rules (slots the modules do not use return EFI_UNSUPPORTED),
// the configuration table, and the parts a test inspects.
//
// The service functions are plain function pointers, so they reach the
// machine through Firmware::Current(): the most recently constructed live
// Firmware. Machines nest (a sweep builds fresh ones inside a test); the
// previous one becomes current again when the inner one is destroyed.
//
// A machine lives through boots. Per boot: handles and protocols, events and
// the clock, pool, loaded images, the configuration table, the console.
// Across boots: the variable store (non-volatile variables only), the buses
// and their devices, the recorder, the registered image bytes.
//
// Control flow that leaves a call stack (ResetSystem, Exit, a hung wait) is a
// longjmp to the innermost trap, because the modules are built without
// exceptions. The simulator sets a trap wherever it calls out to code that
// may not return (CallOut); inside its own frames it turns the jump into a
// C++ exception so its destructors run, and at the boundary of the service
// function it jumps again to the next trap out.
#pragma once

#include <csetjmp>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Console.h"
#include "Dxe.h"
#include "Events.h"
#include "Handles.h"
#include "HostBus.h"
#include "Images.h"
#include "Pool.h"
#include "Recorder.h"
#include "Uefi.h"
#include "Variables.h"

namespace sim {

// ---- Faults ------------------------------------------------------------------

// A fault is a misuse the simulated firmware can tell the test about: a free
// of an unknown pointer, a leak, an invalid TPL transition. SimTest turns
// each fault into a test failure; without a reporter a fault is printed and
// the process aborts.
using FaultReporter = std::function<void(const std::string &Message)>;
void SetFaultReporter(FaultReporter Reporter);
void ReportFault(const std::string &Message);

// Collects the faults reported while it lives instead of failing the test,
// so a test can show that a fault is caught.
class FaultCollector {
 public:
  FaultCollector();
  ~FaultCollector();
  FaultCollector(const FaultCollector &) = delete;
  FaultCollector &operator=(const FaultCollector &) = delete;
  const std::vector<std::string> &Faults() const { return Faults_; }

 private:
  std::vector<std::string> Faults_;
  FaultReporter Previous_;
};

// ---- How a boot ends -----------------------------------------------------------

enum class BootEnd { Returned, Reset, Hung };

struct BootOutcome {
  BootEnd End = BootEnd::Returned;
  std::optional<ResetRecord> Reset;  // set when End == Reset
  std::string HangReason;            // set when End == Hung
  bool Returned() const { return End == BootEnd::Returned; }
  bool WasReset() const { return End == BootEnd::Reset; }
};

// Thrown into host code that called a service outside RunBoot when the boot
// ended under it (ResetSystem, a hung wait).
class BootEnded : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// ---- The machine -------------------------------------------------------------

class Firmware {
 public:
  Firmware();
  ~Firmware();
  Firmware(const Firmware &) = delete;
  Firmware &operator=(const Firmware &) = delete;

  static Firmware &Current();
  static Firmware *CurrentOrNull();

  EFI_SYSTEM_TABLE *SystemTable() { return &St_; }
  EFI_BOOT_SERVICES *BootServices() { return &Bs_; }
  EFI_RUNTIME_SERVICES *RuntimeServices() { return &Rt_; }

  // The image handle the test program runs as (give it to LibraryConstructor),
  // and the firmware core's own image (the agent of HandleProtocol opens).
  EFI_HANDLE ImageHandle() const { return TestImage_; }
  EFI_HANDLE CoreImage() const { return CoreImage_; }

  // Per boot.
  HandleDatabase &Handles();
  EventQueue &Events();
  PoolTracker &Pool();
  CapturedConsole &Console();
  // Across boots.
  VariableStore &Variables() { return Variables_; }
  ImageLoader &Images() { return *Images_; }
  HostBus &Bus() { return Bus_; }
  Recorder &Record() { return Record_; }
  DxeDispatcher &Dxe() { return *Dxe_; }

  // ---- Configuration table ---------------------------------------------------
  // InstallConfigurationTable's semantics: NULL removes, an existing GUID is
  // replaced; the event group of the GUID is signalled.
  EFI_STATUS InstallConfigurationTable(const EFI_GUID &Guid, void *Table);
  void *FindConfigurationTable(const EFI_GUID &Guid) const;

  // Replaces ConOut (and StdErr) or ConIn in the system table; the handle
  // should carry the protocol. The header CRC is updated.
  void SetConsoleOut(EFI_HANDLE Handle, EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Out);
  void SetConsoleIn(EFI_HANDLE Handle, EFI_SIMPLE_TEXT_INPUT_PROTOCOL *In);

  // ---- Boots -----------------------------------------------------------------
  // Runs Fn as (part of) the current boot. A ResetSystem, a watchdog expiry or
  // a wait that nothing can ever satisfy ends the boot wherever it happens;
  // RunBoot then returns how. Locals of Fn itself are not destroyed when the
  // boot ends inside it, so keep Fn a plain call.
  [[nodiscard]] BootOutcome RunBoot(const std::function<void()> &Fn);
  // Starts the next boot: fresh handles, events, pool, images and tables;
  // only non-volatile variables are kept. Leaks of a boot that did not end
  // by a reset are reported first. Runs the OnBootStart hooks.
  void NextBoot();
  unsigned BootNumber() const { return Boot_; }
  bool BootHasEnded() const { return Ended_.has_value(); }
  // Called at the start of every later boot (devices reinstall their
  // protocols).
  void OnBootStart(std::function<void(Firmware &)> Hook);
  // Called after all OnBootStart hooks, when the boot's devices are in place
  // (SimTest rebinds the library here, so it caches the new boot's tables).
  void OnBootReady(std::function<void(Firmware &)> Hook);

  // The leak check: reports each leaked block as a fault and returns them.
  // Blocks of a boot that ended by a reset are not leaks.
  std::vector<PoolBlock> CheckLeaks();

  // ---- Control flow (for the simulator's own parts and devices) -------------
  // Calls Fn with a trap set. Returns true when Fn returned. If an Exit()
  // of ExitTarget arrives, returns false. Anything else that ends the
  // call stack continues outward as a C++ exception.
  bool CallOut(const std::function<void()> &Fn, EFI_HANDLE ExitTarget = nullptr);
  // Ends the current boot by a reset (ResetSystem, the watchdog, a device).
  [[noreturn]] void Reset(EFI_RESET_TYPE Type, EFI_STATUS Status, std::vector<uint8_t> Data, bool ByWatchdog = false);
  // Ends the current boot as hung.
  [[noreturn]] void Hang(const std::string &Reason);
  // Exit() of a running image: back to its StartImage.
  [[noreturn]] void ExitImage(EFI_HANDLE Image);
  // Jumps to the innermost trap, or throws when there is none.
  [[noreturn]] void ContinueUnwind();

  // Wraps the body of every EFIAPI service function: an unwinding that
  // passes through simulator frames continues to the next trap, and a host
  // exception escaping a service becomes a fault instead of crossing module
  // frames.
  template <class F> static auto Service(F &&Body) -> decltype(Body());

  // Internal: the C++ exception that carries an unwinding through the
  // simulator's own frames (and reaches host code that called a service
  // outside RunBoot).
  struct Unwinding : BootEnded {
    using BootEnded::BootEnded;
  };

 private:
  struct Boot;
  struct Trap {
    std::jmp_buf Buf;
    EFI_HANDLE ExitTarget;
  };
  void StartBoot();
  void EndBoot();
  void FillTables();
  void UpdateCrc(EFI_TABLE_HEADER &Header, size_t Size);
  void PublishConfigurationTable();

  EFI_SYSTEM_TABLE St_{};
  EFI_BOOT_SERVICES Bs_{};
  EFI_RUNTIME_SERVICES Rt_{};
  Recorder Record_;
  VariableStore Variables_;
  HostBus Bus_;
  std::unique_ptr<ImageLoader> Images_;
  std::unique_ptr<DxeDispatcher> Dxe_;
  std::unique_ptr<Boot> BootState_;
  std::vector<EFI_CONFIGURATION_TABLE> Config_;
  std::vector<std::function<void(Firmware &)>> BootHooks_;
  std::vector<std::function<void(Firmware &)>> ReadyHooks_;
  std::vector<Trap *> Traps_;
  EFI_HANDLE TestImage_ = nullptr;
  EFI_HANDLE CoreImage_ = nullptr;
  unsigned Boot_ = 1;
  std::optional<BootOutcome> Ended_;
  EFI_HANDLE ExitPending_ = nullptr;
  Firmware *Previous_ = nullptr;
};

template <class F> auto Firmware::Service(F &&Body) -> decltype(Body()) {
  using R = decltype(Body());
  bool Unwound = false;
  try {
    return Body();
  } catch (const Unwinding &) {
    Unwound = true;
  } catch (const std::exception &E) {
    ReportFault(std::string("host exception inside a boot service: ") + E.what());
  }
  if (Unwound) {
    Current().ContinueUnwind();
  }
  if constexpr (std::is_same_v<R, EFI_STATUS>) {
    return EFI_DEVICE_ERROR;
  } else if constexpr (!std::is_void_v<R>) {
    return R{};
  }
}

// Fills the boot and runtime service slots of each area (one per source file).
void InstallEventServices(EFI_BOOT_SERVICES &Bs);
void InstallHandleServices(EFI_BOOT_SERVICES &Bs);
void InstallPoolServices(EFI_BOOT_SERVICES &Bs);
void InstallImageServices(EFI_BOOT_SERVICES &Bs);
void InstallVariableServices(EFI_RUNTIME_SERVICES &Rt);
void InstallResetServices(EFI_BOOT_SERVICES &Bs, EFI_RUNTIME_SERVICES &Rt);
// Publishes the boot's firmware tables and protocols (DXE services, status
// code) at the start of every boot.
void InstallBootTables(Firmware &Fw);

}  // namespace sim
