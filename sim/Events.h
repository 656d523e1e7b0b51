// Events, task priority levels and the virtual clock of one simulated boot
// (UEFI 2.10, section 7.1). There is one thread: a notification runs when the
// TPL drops below its level (RestoreTPL, or at once when an event is signalled
// below it), with the current TPL raised to the notification's level during
// the call. Time passes only when code stalls or waits, or when a test
// advances the clock; timers fire in order of their due time then.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Uefi.h"

namespace sim {

class Firmware;

// Periodic timers fire at most once per tick of the simulated timer
// interrupt, as on hardware with a 10 ms tick.
constexpr uint64_t kTimerTick = 100000;  // 100 ns units

struct EventInfo {
  UINT32 Type = 0;
  EFI_TPL NotifyTpl = 0;
  EFI_EVENT_NOTIFY Notify = nullptr;
  const void *Context = nullptr;
  std::optional<EFI_GUID> Group;
  bool Signaled = false;
  uint64_t NotifyCount = 0;  // how often its notification function ran
};

class EventQueue {
 public:
  explicit EventQueue(Firmware &Fw);
  ~EventQueue();
  EventQueue(const EventQueue &) = delete;
  EventQueue &operator=(const EventQueue &) = delete;

  // The services' semantics.
  EFI_TPL RaiseTpl(EFI_TPL NewTpl);
  void RestoreTpl(EFI_TPL OldTpl);
  EFI_STATUS Create(UINT32 Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY Notify, const void *Context,
                    const EFI_GUID *Group, EFI_EVENT *Event);
  EFI_STATUS Signal(EFI_EVENT Event);
  EFI_STATUS Close(EFI_EVENT Event);
  EFI_STATUS Check(EFI_EVENT Event);
  EFI_STATUS Wait(UINTN NumberOfEvents, EFI_EVENT *Events, UINTN *Index);
  EFI_STATUS SetTimer(EFI_EVENT Event, EFI_TIMER_DELAY Type, UINT64 TriggerTime);
  EFI_STATUS Stall(UINTN Microseconds);

  // Test side.
  EFI_TPL CurrentTpl() const { return Tpl_; }
  uint64_t Now() const { return Now_; }           // 100 ns units
  const uint64_t *Clock() const { return &Now_; }
  // Moves the clock forward, firing timers (and the watchdog) on the way.
  void Advance(uint64_t Ticks100ns);
  // Signals every event of a group, as a module would with a member event.
  void SignalGroup(const EFI_GUID &Group);
  bool IsEvent(EFI_EVENT Event) const;
  std::optional<EventInfo> Info(EFI_EVENT Event) const;
  size_t OpenEvents() const;
  // Events of a group that are open now.
  std::vector<EFI_EVENT> GroupMembers(const EFI_GUID &Group) const;

  // Called when WaitForEvent finds nothing signalled and no timer due: a
  // hook may make something happen (a key arrives) and returns true if it
  // did. When no hook acts, the boot ends as hung.
  void OnIdle(std::function<bool()> Hook);

  // The watchdog (SetWatchdogTimer): when the clock passes the deadline the
  // machine resets, as firmware does.
  void ArmWatchdog(std::optional<uint64_t> Deadline);

  // A bound on the clock: a boot that would move it past Limit (100 ns
  // units) ends as hung there, so that a wait that time never ends (a
  // periodic timer and nothing else) is a hang, not an endless run.
  void LimitTime(uint64_t Limit) { Limit_ = Limit; }

  // Called by CloseEvent so that protocol-notify registrations die with it.
  std::function<void(EFI_EVENT)> OnClose;

 private:
  struct Event;
  Event *Find(EFI_EVENT Handle) const;
  void SignalOne(Event &E);
  void QueueNotify(Event &E);
  void DispatchAbove(EFI_TPL Level);
  Firmware &Fw_;
  std::map<const void *, std::unique_ptr<Event>> Events_;
  std::vector<std::unique_ptr<Event>> Closed_;  // kept so a stale handle stays invalid
  std::vector<Event *> Pending_;                // queued notifications, in queue order
  std::vector<std::function<bool()>> IdleHooks_;
  std::optional<uint64_t> Watchdog_;
  std::optional<uint64_t> Limit_;
  EFI_TPL Tpl_ = TPL_APPLICATION;
  uint64_t Now_ = 0;
  uint64_t NextId_ = 1;
  uint64_t ChecksWithoutTime_ = 0;
};

}  // namespace sim
