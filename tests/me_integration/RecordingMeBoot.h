// A MeBootProtocol of the test's own, put in the place of Tarvik's after
// its start-up: its queries answer from its members and every call is
// recorded with the recorder's order stamp, so a test sees which of the
// protocol's functions a hook calls and when. The hooks find it because
// they locate the protocol anew at every call. The slots a test leaves NULL
// stay empty.
#pragma once

#include <string>
#include <vector>

#include "Firmware.h"
#include "Protocol/MeBootProtocol.h"

namespace tarviktest {

class RecordingMeBoot {
 public:
  // Uninstalls Tarvik's table from its image handle and installs this one
  // on a handle of its own.
  RecordingMeBoot(sim::Firmware &Fw, EFI_HANDLE TarvikImage);
  ~RecordingMeBoot();
  RecordingMeBoot(const RecordingMeBoot &) = delete;
  RecordingMeBoot &operator=(const RecordingMeBoot &) = delete;

  struct Call {
    std::string Function;
    uint64_t Seq;
  };
  BOOLEAN Pause = FALSE;
  BOOLEAN Menu = FALSE;
  BOOLEAN BootOptions = FALSE;
  EFI_STATUS RemoteBootStatus = EFI_NOT_FOUND;
  std::vector<Call> Calls;
  MeBootProtocol Table{};

  // The functions called, in order.
  std::vector<std::string> Called() const;
  // The order stamp of the first call of Function (0 when none).
  uint64_t SeqOf(const std::string &Function) const;

 private:
  static RecordingMeBoot *Current;
  static EFI_STATUS EFIAPI InitializeFn(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
  static BOOLEAN EFIAPI BootOptionsPresentFn();
  static BOOLEAN EFIAPI MenuRequestedFn();
  static BOOLEAN EFIAPI PauseRequestedFn();
  static EFI_STATUS EFIAPI RemoteBootFn();
  BOOLEAN Answer(const char *Function, BOOLEAN Value);
  sim::Firmware &Fw_;
  EFI_HANDLE Handle_ = nullptr;
};

}  // namespace tarviktest
