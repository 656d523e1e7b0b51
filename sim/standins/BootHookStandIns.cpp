#include "BootHookStandIns.h"

namespace sim {

// ---- ReentryNotifyProtocol --------------------------------------------------

ReentryNotifyStandIn::ReentryNotifyStandIn(Firmware &Fw, Placement Where)
    : StandIn(Fw, gReentryNotifyProtocolGuid, &Table_) {
  Table_.Notify = Notify;
  Begin(Where);
}

EFI_STATUS EFIAPI ReentryNotifyStandIn::Notify(ReentryNotifyProtocol *This, UINTN Argument1, UINTN Argument2,
                                               UINTN Argument3, UINTN Argument4, UINTN Argument5) {
  return Firmware::Service([&] {
    auto &S = FromThis<ReentryNotifyStandIn>(This);
    ReentryNotifyCall C;
    C.This = This;
    C.Arguments = {Argument1, Argument2, Argument3, Argument4, Argument5};
    return S.AskStatus(S.Answers, S.Calls, C).first;
  });
}

// ---- NetworkBootPrepareProtocol ---------------------------------------------

NetworkBootPrepareStandIn::NetworkBootPrepareStandIn(Firmware &Fw, Placement Where)
    : StandIn(Fw, gNetworkBootPrepareProtocolGuid, &Table_) {
  Table_.PrepareNetworkBoot = Prepare;
  Begin(Where);
}

EFI_STATUS EFIAPI NetworkBootPrepareStandIn::Prepare() {
  return Firmware::Service([] {
    auto &S = Located<NetworkBootPrepareStandIn>(gNetworkBootPrepareProtocolGuid);
    return S.AskStatus(S.Answers, S.Calls, NetworkBootPrepareCall{}).first;
  });
}

// ---- BootStateProtocol --------------------------------------------------------

BootStateStandIn::BootStateStandIn(Firmware &Fw, UINT32 Initial, Placement Where)
    : StandIn(Fw, gBootStateProtocolGuid, &Table_), State(Initial) {
  Table_.GetState = GetFn;
  Table_.SetState = SetFn;
  Begin(Where);
}

// Gets are skipped, and so are sets whose record holds an error: sets of 1, 2 and 3 with the
// second recorded as failed give 1 and 3.
std::vector<UINT32> BootStateStandIn::StatesSet() const {
  std::vector<UINT32> V;
  for (const auto &C : Calls) {
    if (C.Set && !EFI_ERROR(C.Status)) {
      V.push_back(C.Value);
    }
  }
  return V;
}

// Common body of GetFn and SetFn. A null pointer is refused before it can be read, and neither
// script is asked.
EFI_STATUS BootStateStandIn::Call(bool Set, UINT32 *Value) {
  BootStateCall C;
  C.Set = Set;
  C.State = Value;
  if (Value == nullptr) {
    return Refuse(Calls, C, EFI_INVALID_PARAMETER);
  }
  // Read before the script is asked, so an answer function can see the value being set; for a get,
  // the record's Value is still 0 at that point.
  if (Set) {
    C.Value = *Value;
  }
  auto [Status, Index] = AskStatus(Set ? SetState : GetState, Calls, C);
  auto &R = Calls[Index];
  // State is read after the script has answered, so a change the answer function makes to it is
  // what a get returns. With State 5, a successful get puts 5 in both the caller's variable and
  // the record.
  if (!EFI_ERROR(Status)) {
    if (Set) {
      State = R.Value;
    } else {
      *Value = R.Value = State;
    }
  }
  return Status;
}

EFI_STATUS EFIAPI BootStateStandIn::GetFn(UINT32 *State) {
  return Firmware::Service([&] { return Located<BootStateStandIn>(gBootStateProtocolGuid).Call(false, State); });
}

EFI_STATUS EFIAPI BootStateStandIn::SetFn(UINT32 *State) {
  return Firmware::Service([&] { return Located<BootStateStandIn>(gBootStateProtocolGuid).Call(true, State); });
}

}  // namespace sim
