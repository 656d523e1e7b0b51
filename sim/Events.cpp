/*
 * Implements events, task priority levels and timers over one virtual clock, with EFIAPI wrappers
 * at the end that forward to the current machine's queue. Signalling marks an event and may put
 * its notification in Pending_; DispatchAbove then runs what lies above the given level, and the
 * rest waits for a later dispatch, typically from RestoreTpl. Advance alone moves Now_, firing due
 * timers and the watchdog, and both Wait and Stall go through it. A notification may call back
 * into these methods, so the loops search afresh after each one.
 */
#include "Events.h"

#include <algorithm>
#include <limits>

#include "Firmware.h"

namespace sim {

namespace {
// A module that polls CheckEvent this often without time passing would spin
// forever on firmware; the boot ends as hung instead.
constexpr uint64_t kMaxChecksWithoutTime = 1000000;

// EVT_RUNTIME is masked off, so each listed type is accepted with or without it. The virtual
// address change type carries that bit in its own value and would match no case after masking, so
// it is compared first. A type with both notify flags is rejected.
bool ValidType(UINT32 Type) {
  if (Type == EVT_SIGNAL_VIRTUAL_ADDRESS_CHANGE) {
    return true;
  }
  UINT32 T = Type & ~EVT_RUNTIME;
  switch (T) {
    case 0:
    case EVT_TIMER:
    case EVT_TIMER | EVT_NOTIFY_SIGNAL:
    case EVT_TIMER | EVT_NOTIFY_WAIT:
    case EVT_NOTIFY_SIGNAL:
    case EVT_NOTIFY_WAIT:
    case EVT_SIGNAL_EXIT_BOOT_SERVICES:
      return true;
    default:
      return false;
  }
}

bool HasNotify(UINT32 Type) { return (Type & (EVT_NOTIFY_SIGNAL | EVT_NOTIFY_WAIT)) != 0; }
}  // namespace

// The object's address doubles as the EFI_EVENT handle and as the key in Events_, so it must not
// move; the map holds it by unique_ptr.
struct EventQueue::Event {
  uint64_t Id = 0;
  EventInfo Info;
  // True exactly while the event sits in Pending_, which keeps it from being queued twice.
  bool Queued = false;
  bool Armed = false;
  bool Periodic = false;
  uint64_t Due = 0;
  uint64_t Period = 0;
};

EventQueue::EventQueue(Firmware &Fw) : Fw_(Fw) {}
EventQueue::~EventQueue() = default;

// Compares the address only and never reads through it, so a null, closed or made-up handle simply
// yields nullptr.
EventQueue::Event *EventQueue::Find(EFI_EVENT Handle) const {
  auto It = Events_.find(Handle);
  return It == Events_.end() ? nullptr : It->second.get();
}

bool EventQueue::IsEvent(EFI_EVENT Event) const { return Find(Event) != nullptr; }

std::optional<EventInfo> EventQueue::Info(EFI_EVENT Event) const {
  auto *E = Find(Event);
  if (E == nullptr) {
    return std::nullopt;
  }
  return E->Info;
}

size_t EventQueue::OpenEvents() const { return Events_.size(); }

std::vector<EFI_EVENT> EventQueue::GroupMembers(const EFI_GUID &Group) const {
  std::vector<std::pair<uint64_t, EFI_EVENT>> Found;
  for (const auto &[Key, E] : Events_) {
    if (E->Info.Group && SameGuid(*E->Info.Group, Group)) {
      Found.emplace_back(E->Id, E.get());
    }
  }
  std::sort(Found.begin(), Found.end());
  std::vector<EFI_EVENT> Out;
  for (auto &[Id, E] : Found) {
    Out.push_back(E);
  }
  return Out;
}

EFI_TPL EventQueue::RaiseTpl(EFI_TPL NewTpl) {
  EFI_TPL Old = Tpl_;
  if (NewTpl < Tpl_ || NewTpl > TPL_HIGH_LEVEL) {
    ReportFault("RaiseTPL(" + std::to_string(NewTpl) + ") at TPL " + std::to_string(Tpl_));
    return Old;
  }
  Tpl_ = NewTpl;
  return Old;
}

void EventQueue::RestoreTpl(EFI_TPL OldTpl) {
  if (OldTpl > Tpl_) {
    ReportFault("RestoreTPL(" + std::to_string(OldTpl) + ") above the current TPL " + std::to_string(Tpl_));
    return;
  }
  // Tpl_ still holds the higher level here. Going from TPL_NOTIFY (16) to TPL_APPLICATION (4), a
  // queued TPL_CALLBACK (8) notification runs at 8, and only then does Tpl_ become 4.
  DispatchAbove(OldTpl);
  Tpl_ = OldTpl;
}

EFI_STATUS EventQueue::Create(UINT32 Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY Notify, const void *Context,
                              const EFI_GUID *Group, EFI_EVENT *Event) {
  if (Event == nullptr || !ValidType(Type)) {
    return EFI_INVALID_PARAMETER;
  }
  if (HasNotify(Type) && (Notify == nullptr || NotifyTpl <= TPL_APPLICATION || NotifyTpl >= TPL_HIGH_LEVEL)) {
    return EFI_INVALID_PARAMETER;
  }
  const bool Special = Type == EVT_SIGNAL_EXIT_BOOT_SERVICES || Type == EVT_SIGNAL_VIRTUAL_ADDRESS_CHANGE;
  if (Special && Group != nullptr) {
    // These types name their group themselves; CreateEventEx takes the GUID instead.
    return EFI_INVALID_PARAMETER;
  }
  auto E = std::make_unique<struct Event>();
  E->Id = NextId_++;
  E->Info.Type = Type;
  E->Info.NotifyTpl = NotifyTpl;
  E->Info.Notify = HasNotify(Type) ? Notify : nullptr;
  E->Info.Context = Context;
  if (Group != nullptr) {
    E->Info.Group = *Group;
  } else if (Type == EVT_SIGNAL_EXIT_BOOT_SERVICES) {
    E->Info.Group = gEfiEventExitBootServicesGuid;
  }
  *Event = E.get();
  Events_[E.get()] = std::move(E);
  return EFI_SUCCESS;
}

void EventQueue::QueueNotify(struct Event &E) {
  if (!E.Queued && E.Info.Notify != nullptr) {
    E.Queued = true;
    Pending_.push_back(&E);
  }
}

// A second signal before the first is consumed changes nothing. Wait-type events are only marked
// here; their function is queued by Check.
void EventQueue::SignalOne(struct Event &E) {
  if (E.Info.Signaled) {
    return;
  }
  E.Info.Signaled = true;
  if ((E.Info.Type & EVT_NOTIFY_SIGNAL) != 0) {
    QueueNotify(E);
  }
}

// Runs queued notifications whose level is above Level, one at a time, and searches the list again
// after each, because a notification may queue, close or signal events. Lower ones stay in
// Pending_.
void EventQueue::DispatchAbove(EFI_TPL Level) {
  const EFI_TPL Saved = Tpl_;
  for (;;) {
    // The highest level first; within a level, in the order queued.
    auto Best = Pending_.end();
    for (auto It = Pending_.begin(); It != Pending_.end(); ++It) {
      if ((*It)->Info.NotifyTpl > Level && (Best == Pending_.end() || (*It)->Info.NotifyTpl > (*Best)->Info.NotifyTpl)) {
        Best = It;
      }
    }
    if (Best == Pending_.end()) {
      break;
    }
    struct Event *E = *Best;
    // Taken off the list and unmarked before the call, so the function can signal its own event
    // and have it queued again.
    Pending_.erase(Best);
    E->Queued = false;
    if ((E->Info.Type & EVT_NOTIFY_SIGNAL) != 0) {
      // A signal-type event is reset when its notification is delivered.
      E->Info.Signaled = false;
    }
    E->Info.NotifyCount++;
    // With Tpl_ at the notification's level, a signal from inside the function starts only higher
    // notifications at once.
    Tpl_ = E->Info.NotifyTpl;
    EFI_EVENT_NOTIFY Fn = E->Info.Notify;
    void *Context = const_cast<void *>(E->Info.Context);
    try {
      // The function may close its own event; Close parks the object in Closed_, so E stays valid.
      Fw_.CallOut([&] { Fn(E, Context); });
    } catch (...) {
      Tpl_ = Saved;
      throw;
    }
    Tpl_ = Saved;
  }
}

EFI_STATUS EventQueue::Signal(EFI_EVENT Handle) {
  auto *E = Find(Handle);
  if (E == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (E->Info.Group) {
    // Signalling one member of a group signals every member.
    for (EFI_EVENT Member : GroupMembers(*E->Info.Group)) {
      SignalOne(*Find(Member));
    }
  } else {
    SignalOne(*E);
  }
  DispatchAbove(Tpl_);
  return EFI_SUCCESS;
}

void EventQueue::SignalGroup(const EFI_GUID &Group) {
  for (EFI_EVENT Member : GroupMembers(Group)) {
    SignalOne(*Find(Member));
  }
  DispatchAbove(Tpl_);
}

EFI_STATUS EventQueue::Close(EFI_EVENT Handle) {
  auto It = Events_.find(Handle);
  if (It == Events_.end()) {
    return EFI_INVALID_PARAMETER;
  }
  std::erase(Pending_, It->second.get());
  It->second->Queued = false;
  It->second->Armed = false;
  Closed_.push_back(std::move(It->second));
  Events_.erase(It);
  if (OnClose) {
    OnClose(Handle);
  }
  return EFI_SUCCESS;
}

EFI_STATUS EventQueue::Check(EFI_EVENT Handle) {
  auto *E = Find(Handle);
  if (E == nullptr || (E->Info.Type & EVT_NOTIFY_SIGNAL) != 0) {
    return EFI_INVALID_PARAMETER;
  }
  // Each poll counts, also those made by Wait; Advance with a nonzero step starts the count again.
  if (++ChecksWithoutTime_ > kMaxChecksWithoutTime) {
    ChecksWithoutTime_ = 0;
    Fw_.Hang("CheckEvent polled " + std::to_string(kMaxChecksWithoutTime) + " times without time passing");
  }
  if (!E->Info.Signaled && (E->Info.Type & EVT_NOTIFY_WAIT) != 0) {
    // A wait-type event's notification runs when it is checked unsignalled;
    // it may signal the event.
    QueueNotify(*E);
    DispatchAbove(Tpl_);
  }
  // Read again because the notification may have signalled the event. Success consumes the signal,
  // so one signal satisfies one check.
  if (E->Info.Signaled) {
    E->Info.Signaled = false;
    return EFI_SUCCESS;
  }
  return EFI_NOT_READY;
}

EFI_STATUS EventQueue::Wait(UINTN NumberOfEvents, EFI_EVENT *List, UINTN *Index) {
  if (NumberOfEvents == 0 || List == nullptr || Index == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (Tpl_ != TPL_APPLICATION) {
    return EFI_UNSUPPORTED;
  }
  for (;;) {
    for (UINTN I = 0; I < NumberOfEvents; I++) {
      EFI_STATUS Status = Check(List[I]);
      if (Status != EFI_NOT_READY) {
        *Index = I;
        return Status;
      }
    }
    // Nothing signalled: let time pass to the next timer, or let an idle
    // hook make something happen.
    std::optional<uint64_t> Next = Watchdog_;
    for (const auto &[Key, E] : Events_) {
      if (E->Armed && (!Next || E->Due < *Next)) {
        Next = E->Due;
      }
    }
    if (Next) {
      // With Now_ at 50 and the nearest due time at 80 this advances 30. A deadline already passed
      // gives 0, which still fires it.
      Advance(*Next > Now_ ? *Next - Now_ : 0);
      continue;
    }
    bool Acted = false;
    for (auto &Hook : IdleHooks_) {
      Acted = Hook() || Acted;
      if (Acted) {
        break;
      }
    }
    if (!Acted) {
      Fw_.Hang("WaitForEvent on events that nothing can signal");
    }
  }
}

EFI_STATUS EventQueue::SetTimer(EFI_EVENT Handle, EFI_TIMER_DELAY Type, UINT64 TriggerTime) {
  auto *E = Find(Handle);
  if (E == nullptr || (E->Info.Type & EVT_TIMER) == 0 || Type > TimerRelative) {
    return EFI_INVALID_PARAMETER;
  }
  E->Armed = false;
  if (Type == TimerCancel) {
    return EFI_SUCCESS;
  }
  E->Armed = true;
  E->Periodic = Type == TimerPeriodic;
  // Periods are raised to at least one tick: 30000 becomes 100000, and 0 means every tick. A
  // relative timer keeps its exact delay, even 0.
  E->Period = std::max<uint64_t>(TriggerTime, kTimerTick);
  uint64_t Delay = E->Periodic ? E->Period : TriggerTime;
  E->Due = Now_ + std::min<uint64_t>(Delay, std::numeric_limits<uint64_t>::max() - Now_);
  return EFI_SUCCESS;
}

// Steps the clock from one due time to the next, so a notification sees Now_ at the moment its
// timer fired rather than at the end of the span.
void EventQueue::Advance(uint64_t Ticks) {
  const uint64_t Wanted = Now_ + std::min<uint64_t>(Ticks, std::numeric_limits<uint64_t>::max() - Now_);
  const uint64_t Target = Limit_ ? std::min(Wanted, std::max(*Limit_, Now_)) : Wanted;
  if (Ticks != 0) {
    ChecksWithoutTime_ = 0;
  }
  for (;;) {
    struct Event *Next = nullptr;
    for (const auto &[Key, E] : Events_) {
      if (E->Armed && E->Due <= Target && (Next == nullptr || E->Due < Next->Due ||
                                           (E->Due == Next->Due && E->Id < Next->Id))) {
        Next = E.get();
      }
    }
    // On a tie the watchdog goes first. Reset does not return, so the deadline is cleared before
    // it.
    if (Watchdog_ && *Watchdog_ <= Target && (Next == nullptr || *Watchdog_ <= Next->Due)) {
      Now_ = std::max(Now_, *Watchdog_);
      Watchdog_.reset();
      Fw_.Reset(EfiResetCold, EFI_TIMEOUT, {}, true);
    }
    if (Next == nullptr) {
      break;
    }
    Now_ = std::max(Now_, Next->Due);
    // Rearmed before the notification runs, so that function can cancel or change its own timer.
    // Stepping from Due keeps the beat: with a period of 100000, advancing from 0 to 250000 fires
    // at 100000 and 200000.
    if (Next->Periodic) {
      Next->Due += Next->Period;
    } else {
      Next->Armed = false;
    }
    SignalOne(*Next);
    DispatchAbove(Tpl_);
  }
  // A notification that stalls advances the clock itself and may already have passed Target.
  Now_ = std::max(Now_, Target);
  if (Wanted > Target) {
    Fw_.Hang("the clock passed its limit");
  }
}

EFI_STATUS EventQueue::Stall(UINTN Microseconds) {
  // One microsecond is 10 clock units. Values whose product would overflow become the largest
  // step, which Advance caps.
  const uint64_t Max = std::numeric_limits<uint64_t>::max() / 10;
  Advance(Microseconds > Max ? std::numeric_limits<uint64_t>::max() : Microseconds * 10);
  return EFI_SUCCESS;
}

void EventQueue::OnIdle(std::function<bool()> Hook) { IdleHooks_.push_back(std::move(Hook)); }

// Deadline is an absolute clock time, not a delay; an empty value disarms the watchdog.
void EventQueue::ArmWatchdog(std::optional<uint64_t> Deadline) { Watchdog_ = Deadline; }

// ---- The services ---------------------------------------------------------------

namespace {
// Looked up on every call, because machines nest and the current one can change between calls.
EventQueue &Q() { return Firmware::Current().Events(); }

EFI_TPL EFIAPI RaiseTPL(EFI_TPL NewTpl) {
  return Firmware::Service([&] { return Q().RaiseTpl(NewTpl); });
}
VOID EFIAPI RestoreTPL(EFI_TPL OldTpl) {
  Firmware::Service([&] { Q().RestoreTpl(OldTpl); });
}
EFI_STATUS EFIAPI CreateEvent(UINT32 Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY NotifyFunction, VOID *NotifyContext,
                              EFI_EVENT *Event) {
  return Firmware::Service([&] { return Q().Create(Type, NotifyTpl, NotifyFunction, NotifyContext, nullptr, Event); });
}
EFI_STATUS EFIAPI CreateEventEx(UINT32 Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY NotifyFunction,
                                const VOID *NotifyContext, const EFI_GUID *EventGroup, EFI_EVENT *Event) {
  return Firmware::Service(
      [&] { return Q().Create(Type, NotifyTpl, NotifyFunction, NotifyContext, EventGroup, Event); });
}
EFI_STATUS EFIAPI SetTimer(EFI_EVENT Event, EFI_TIMER_DELAY Type, UINT64 TriggerTime) {
  return Firmware::Service([&] { return Q().SetTimer(Event, Type, TriggerTime); });
}
EFI_STATUS EFIAPI WaitForEvent(UINTN NumberOfEvents, EFI_EVENT *Event, UINTN *Index) {
  return Firmware::Service([&] { return Q().Wait(NumberOfEvents, Event, Index); });
}
EFI_STATUS EFIAPI SignalEvent(EFI_EVENT Event) {
  return Firmware::Service([&] { return Q().Signal(Event); });
}
EFI_STATUS EFIAPI CloseEvent(EFI_EVENT Event) {
  return Firmware::Service([&] { return Q().Close(Event); });
}
EFI_STATUS EFIAPI CheckEvent(EFI_EVENT Event) {
  return Firmware::Service([&] { return Q().Check(Event); });
}
EFI_STATUS EFIAPI Stall(UINTN Microseconds) {
  return Firmware::Service([&] { return Q().Stall(Microseconds); });
}
}  // namespace

void InstallEventServices(EFI_BOOT_SERVICES &Bs) {
  Bs.RaiseTPL = RaiseTPL;
  Bs.RestoreTPL = RestoreTPL;
  Bs.CreateEvent = CreateEvent;
  Bs.CreateEventEx = CreateEventEx;
  Bs.SetTimer = SetTimer;
  Bs.WaitForEvent = WaitForEvent;
  Bs.SignalEvent = SignalEvent;
  Bs.CloseEvent = CloseEvent;
  Bs.CheckEvent = CheckEvent;
  Bs.Stall = Stall;
}

}  // namespace sim
