// How a boot ends: ResetSystem, the watchdog, a hung wait, and Exit() back to
// StartImage, all through the trap stack described in Firmware.h.
#include <cstring>

#include "Firmware.h"

namespace sim {

bool Firmware::CallOut(const std::function<void()> &Fn, EFI_HANDLE ExitTarget) {
  Trap T;
  T.ExitTarget = ExitTarget;
  Traps_.push_back(&T);
  if (setjmp(T.Buf) == 0) {
    bool Unwound = false;
    try {
      Fn();
    } catch (const Unwinding &) {
      // Host code between here and the end of the call (a scripted image, a
      // simulated driver) called a service that ended it directly.
      Unwound = true;
    } catch (...) {
      Traps_.pop_back();
      throw;
    }
    Traps_.pop_back();
    if (!Unwound) {
      return true;
    }
  } else {
    // Arrived by ContinueUnwind, which jumps to the innermost trap: ours.
    Traps_.pop_back();
  }
  if (ExitTarget != nullptr && ExitPending_ == ExitTarget) {
    ExitPending_ = nullptr;
    return false;
  }
  throw Unwinding("the boot ended");
}

void Firmware::ContinueUnwind() {
  if (!Traps_.empty()) {
    std::longjmp(Traps_.back()->Buf, 1);
  }
  std::string Why = "the boot ended outside RunBoot";
  if (Ended_ && Ended_->WasReset()) {
    Why = "ResetSystem(" + std::to_string(Ended_->Reset->Type) + ") was called outside RunBoot";
  } else if (Ended_ && Ended_->End == BootEnd::Hung) {
    Why = "the boot hung outside RunBoot: " + Ended_->HangReason;
  }
  throw Unwinding(Why);
}

void Firmware::Reset(EFI_RESET_TYPE Type, EFI_STATUS Status, std::vector<uint8_t> Data, bool ByWatchdog) {
  ResetRecord R;
  static_cast<RecordStamp &>(R) = Record_.Stamp();
  R.Type = Type;
  R.Status = Status;
  R.Data = std::move(Data);
  R.ByWatchdog = ByWatchdog;
  Record_.Resets.push_back(R);
  BootOutcome O;
  O.End = BootEnd::Reset;
  O.Reset = R;
  Ended_ = O;
  throw Unwinding("the boot ended by a reset");
}

void Firmware::Hang(const std::string &Reason) {
  BootOutcome O;
  O.End = BootEnd::Hung;
  O.HangReason = Reason;
  Ended_ = O;
  throw Unwinding("the boot hung: " + Reason);
}

void Firmware::ExitImage(EFI_HANDLE Image) {
  ExitPending_ = Image;
  throw Unwinding("Exit() of a running image");
}

BootOutcome Firmware::RunBoot(const std::function<void()> &Fn) {
  if (Ended_) {
    ReportFault("RunBoot after the boot ended; call NextBoot() first");
    return *Ended_;
  }
  try {
    CallOut(Fn);
  } catch (const Unwinding &) {
  }
  if (Ended_) {
    return *Ended_;
  }
  return BootOutcome{};
}

// ---- The services ---------------------------------------------------------------

namespace {
VOID EFIAPI ResetSystem(EFI_RESET_TYPE ResetType, EFI_STATUS ResetStatus, UINTN DataSize, VOID *ResetData) {
  Firmware::Service([&] {
    std::vector<uint8_t> Data;
    if (ResetData != nullptr && DataSize != 0 && DataSize < 0x10000) {
      Data.assign(static_cast<uint8_t *>(ResetData), static_cast<uint8_t *>(ResetData) + DataSize);
    }
    Firmware::Current().Reset(ResetType, ResetStatus, std::move(Data));
  });
}

EFI_STATUS EFIAPI SetWatchdogTimer(UINTN Timeout, UINT64 WatchdogCode, UINTN DataSize, CHAR16 *WatchdogData) {
  return Firmware::Service([&] {
    auto &Fw = Firmware::Current();
    WatchdogRecord W;
    static_cast<RecordStamp &>(W) = Fw.Record().Stamp();
    W.Timeout = Timeout;
    W.Code = WatchdogCode;
    if (WatchdogData != nullptr) {
      // The data is a NUL-terminated string, optionally followed by binary data.
      for (UINTN I = 0; (I + 1) * sizeof(CHAR16) <= DataSize && WatchdogData[I] != 0; I++) {
        W.Data += WatchdogData[I];
      }
    }
    Fw.Record().Watchdog.push_back(W);
    if (Timeout == 0) {
      Fw.Events().ArmWatchdog(std::nullopt);
    } else {
      Fw.Events().ArmWatchdog(Fw.Events().Now() + static_cast<uint64_t>(Timeout) * 10000000ull);
    }
    return EFI_SUCCESS;
  });
}
}  // namespace

void InstallResetServices(EFI_BOOT_SERVICES &Bs, EFI_RUNTIME_SERVICES &Rt) {
  Rt.ResetSystem = ResetSystem;
  Bs.SetWatchdogTimer = SetWatchdogTimer;
}

}  // namespace sim
