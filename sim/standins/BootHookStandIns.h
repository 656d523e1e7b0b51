// Stand-ins for the platform hooks around a boot: ReentryNotifyProtocol
// (told when control comes back to the front end), NetworkBootPrepareProtocol
// (called before a network option boots) and BootStateProtocol (the state
// switched around the boot of an encrypted disk). Each records its calls
// and answers EFI_SUCCESS unless scripted otherwise.
#pragma once

#include <array>
#include <vector>

#include "Protocol/BootStateProtocol.h"
#include "Protocol/NetworkBootPrepareProtocol.h"
#include "Protocol/ReentryNotifyProtocol.h"
#include "StandIn.h"

namespace sim {

// ---- ReentryNotifyProtocol --------------------------------------------------

struct ReentryNotifyCall : RecordStamp {
  ReentryNotifyProtocol *This = nullptr;
  std::array<UINTN, 5> Arguments{};
  EFI_STATUS Status = EFI_SUCCESS;
};

class ReentryNotifyStandIn : public StandIn {
 public:
  using Answer = Script<EFI_STATUS, ReentryNotifyCall>;

  explicit ReentryNotifyStandIn(Firmware &Fw, Placement Where = Placement::Published);

  Answer Answers{EFI_SUCCESS};
  std::vector<ReentryNotifyCall> Calls;

 private:
  static EFI_STATUS EFIAPI Notify(ReentryNotifyProtocol *This, UINTN Argument1, UINTN Argument2, UINTN Argument3,
                                  UINTN Argument4, UINTN Argument5);

  ReentryNotifyProtocol Table_{};
};

// ---- NetworkBootPrepareProtocol ---------------------------------------------

struct NetworkBootPrepareCall : RecordStamp {
  EFI_STATUS Status = EFI_SUCCESS;
};

class NetworkBootPrepareStandIn : public StandIn {
 public:
  using Answer = Script<EFI_STATUS, NetworkBootPrepareCall>;

  explicit NetworkBootPrepareStandIn(Firmware &Fw, Placement Where = Placement::Published);

  Answer Answers{EFI_SUCCESS};
  std::vector<NetworkBootPrepareCall> Calls;

 private:
  static EFI_STATUS EFIAPI Prepare();

  NetworkBootPrepareProtocol Table_{};
};

// ---- BootStateProtocol --------------------------------------------------------

struct BootStateCall : RecordStamp {
  bool Set = false;  // SetState rather than GetState
  UINT32 *State = nullptr;  // as passed
  UINT32 Value = 0;         // written by GetState, read by SetState
  EFI_STATUS Status = EFI_SUCCESS;
};

// GetState writes State; SetState makes *State the state. A scripted error
// leaves the state as it is.
class BootStateStandIn : public StandIn {
 public:
  using Answer = Script<EFI_STATUS, BootStateCall>;

  explicit BootStateStandIn(Firmware &Fw, UINT32 Initial = 0, Placement Where = Placement::Published);

  UINT32 State;
  Answer GetState{EFI_SUCCESS};
  Answer SetState{EFI_SUCCESS};
  std::vector<BootStateCall> Calls;

  // The values SetState was given, in order.
  std::vector<UINT32> StatesSet() const;

 private:
  static EFI_STATUS EFIAPI GetFn(UINT32 *State);
  static EFI_STATUS EFIAPI SetFn(UINT32 *State);
  EFI_STATUS Call(bool Set, UINT32 *Value);

  BootStateProtocol Table_{};
};

}  // namespace sim
