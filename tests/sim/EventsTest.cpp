// Events, TPL, timers on the virtual clock, the watchdog.
#include "SimTest.h"
#include "UefiBootServicesTableLib.h"

namespace {

// Checks event signalling, task priority levels, timers, idle hooks and the watchdog against a
// clock that moves only in simulation. Most tests create events through Make, whose notification
// LogNotify appends to the shared gLog; the order of entries there shows the order of dispatch.
// Since gLog outlives a single test, a test that reads it clears it first. Time passes through
// Stall, through a wait that jumps to the next timer, or through Advance.
class EventsTest : public sim::SimTest {};

// What each notification saw: its name and the TPL it ran at.
std::vector<std::pair<std::string, EFI_TPL>> gLog;

// RaiseTPL returns the previous level, so raising to the highest level and restoring at once is
// how the current TPL is read. Context must point to a C string, as it becomes the entry's name.
VOID EFIAPI LogNotify(EFI_EVENT Event, VOID *Context) {
  EFI_TPL Tpl = gBS->RaiseTPL(TPL_HIGH_LEVEL);
  gBS->RestoreTPL(Tpl);
  gLog.emplace_back(static_cast<const char *>(Context), Tpl);
}

// Passes Name as the notification's context, so the string has to outlive the event; the callers
// use literals. A failed creation is reported but does not stop the test, and the caller closes
// the event.
EFI_EVENT Make(UINT32 Type, EFI_TPL Tpl, const char *Name, const EFI_GUID *Group = nullptr) {
  EFI_EVENT E = nullptr;
  EXPECT_EQ(gBS->CreateEventEx(Type, Tpl, LogNotify, Name, Group, &E), EFI_SUCCESS);
  return E;
}

TEST_F(EventsTest, PendingNotificationsRunInTplOrderWhenTheLevelDrops) {
  gLog.clear();
  EFI_EVENT Callback = Make(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, "callback");
  EFI_EVENT Notify = Make(EVT_NOTIFY_SIGNAL, TPL_NOTIFY, "notify");
  EFI_TPL Old = gBS->RaiseTPL(TPL_HIGH_LEVEL);
  EXPECT_EQ(Old, static_cast<EFI_TPL>(TPL_APPLICATION));
  // The lower-priority event is signalled first on purpose: the log below still starts with
  // "notify", so the order comes from the TPL and not from the order of signalling.
  gBS->SignalEvent(Callback);
  gBS->SignalEvent(Notify);
  EXPECT_TRUE(gLog.empty());
  gBS->RestoreTPL(Old);
  using Log = std::vector<std::pair<std::string, EFI_TPL>>;
  EXPECT_EQ(gLog, (Log{{"notify", TPL_NOTIFY}, {"callback", TPL_CALLBACK}}));
  EXPECT_EQ(fw.Events().CurrentTpl(), static_cast<EFI_TPL>(TPL_APPLICATION));

  // Below the event's level a signal runs the notification at once; at or
  // above it, it waits.
  gLog.clear();
  gBS->SignalEvent(Callback);
  EXPECT_EQ(gLog.size(), 1u);
  // The level now equals the event's own level, which is enough to hold the notification back. The
  // log stays at one entry until RestoreTPL drops to TPL_APPLICATION and lets the second one run.
  Old = gBS->RaiseTPL(TPL_CALLBACK);
  gBS->SignalEvent(Callback);
  EXPECT_EQ(gLog.size(), 1u);
  gBS->RestoreTPL(Old);
  EXPECT_EQ(gLog.size(), 2u);

  {
    sim::FaultCollector Collect;
    Old = gBS->RaiseTPL(TPL_CALLBACK);
    gBS->RaiseTPL(TPL_APPLICATION);  // lowering through RaiseTPL is a fault
    gBS->RestoreTPL(Old);
    EXPECT_EQ(Collect.Faults().size(), 1u);
  }
  gBS->CloseEvent(Callback);
  gBS->CloseEvent(Notify);
}

TEST_F(EventsTest, SignallingOneGroupMemberSignalsAll) {
  gLog.clear();
  EFI_EVENT A = Make(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, "a", &gEfiEventReadyToBootGuid);
  EFI_EVENT B = Make(EVT_NOTIFY_SIGNAL, TPL_NOTIFY, "b", &gEfiEventReadyToBootGuid);
  EFI_EVENT Other = Make(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, "other");
  gBS->SignalEvent(A);
  using Log = std::vector<std::pair<std::string, EFI_TPL>>;
  // Only A was signalled, yet B runs as well and runs first, because TPL_NOTIFY is above
  // TPL_CALLBACK. Other shares the notification function but not the group, so it leaves no entry.
  EXPECT_EQ(gLog, (Log{{"b", TPL_NOTIFY}, {"a", TPL_CALLBACK}}));
  gBS->CloseEvent(B);
  gLog.clear();
  fw.Events().SignalGroup(gEfiEventReadyToBootGuid);
  EXPECT_EQ(gLog, (Log{{"a", TPL_CALLBACK}}));
  gBS->CloseEvent(A);
  gBS->CloseEvent(Other);
  EXPECT_EQ(gBS->SignalEvent(A), EFI_INVALID_PARAMETER);  // closed
}

TEST_F(EventsTest, CreateEventRejectsBadTypesAndLevels) {
  EFI_EVENT E = nullptr;
  // Each rejected call breaks one rule: both notify kinds at once, a notify type without a
  // function, a notification at application level, an exit-boot-services type combined with a
  // different group, and an undefined type value.
  EXPECT_EQ(gBS->CreateEvent(EVT_NOTIFY_SIGNAL | EVT_NOTIFY_WAIT, TPL_CALLBACK, LogNotify, nullptr, &E),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, nullptr, nullptr, &E), EFI_INVALID_PARAMETER);
  EXPECT_EQ(gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_APPLICATION, LogNotify, nullptr, &E), EFI_INVALID_PARAMETER);
  EXPECT_EQ(gBS->CreateEventEx(EVT_SIGNAL_EXIT_BOOT_SERVICES, TPL_CALLBACK, LogNotify, nullptr,
                               &gEfiEventReadyToBootGuid, &E),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(gBS->CreateEvent(0x12345, TPL_CALLBACK, LogNotify, nullptr, &E), EFI_INVALID_PARAMETER);
  ASSERT_EQ(gBS->CreateEvent(0, 0, nullptr, nullptr, &E), EFI_SUCCESS);
  EXPECT_EQ(gBS->SetTimer(E, TimerRelative, 1), EFI_INVALID_PARAMETER);  // not a timer
  EXPECT_EQ(gBS->CheckEvent(E), EFI_NOT_READY);
  gBS->SignalEvent(E);
  EXPECT_EQ(gBS->CheckEvent(E), EFI_SUCCESS);
  EXPECT_EQ(gBS->CheckEvent(E), EFI_NOT_READY);  // checking clears the signal
  gBS->CloseEvent(E);
}

// Context points to a call counter. Exactly the second call signals the event, so a test can tell
// a check that runs the notification in vain from one that succeeds through it.
VOID EFIAPI SignalSelf(EFI_EVENT Event, VOID *Context) {
  if (++*static_cast<int *>(Context) == 2) {
    gBS->SignalEvent(Event);
  }
}

TEST_F(EventsTest, AWaitEventsNotificationRunsWhenItIsChecked) {
  int Calls = 0;
  EFI_EVENT E = nullptr;
  ASSERT_EQ(gBS->CreateEvent(EVT_NOTIFY_WAIT, TPL_NOTIFY, SignalSelf, &Calls, &E), EFI_SUCCESS);
  gBS->SignalEvent(E);  // signalling a wait event queues nothing
  EXPECT_EQ(Calls, 0);
  EXPECT_EQ(gBS->CheckEvent(E), EFI_SUCCESS);
  EXPECT_EQ(Calls, 0);
  // The previous check consumed the signal, so this one runs SignalSelf. It is the first call,
  // which does not signal, and the event stays not ready.
  EXPECT_EQ(gBS->CheckEvent(E), EFI_NOT_READY);
  EXPECT_EQ(Calls, 1);
  UINTN Index = 5;
  EXPECT_EQ(gBS->WaitForEvent(1, &E, &Index), EFI_SUCCESS);  // the second check signals it
  EXPECT_EQ(Calls, 2);
  // An EVT_NOTIFY_SIGNAL event can be neither checked nor waited for; its notification is the only
  // way to observe it.
  EFI_EVENT Signal = Make(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, "signal");
  EXPECT_EQ(gBS->CheckEvent(Signal), EFI_INVALID_PARAMETER);
  EXPECT_EQ(gBS->WaitForEvent(1, &Signal, &Index), EFI_INVALID_PARAMETER);
  gBS->CloseEvent(E);
  gBS->CloseEvent(Signal);
}

TEST_F(EventsTest, TimersFireOnTheVirtualClock) {
  gLog.clear();
  EFI_EVENT Once = Make(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK, "once");
  EFI_EVENT Tick = Make(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_NOTIFY, "tick");
  // SetTimer counts in 100 ns units and Stall in microseconds. The ticks at 10 and 20 ms fall in
  // the first stall; the second reaches 30 ms, adding "once" at 25 ms and a tick at 30 ms. The
  // clock then reads 300000 units.
  ASSERT_EQ(gBS->SetTimer(Once, TimerRelative, 25 * 10000), EFI_SUCCESS);  // 25 ms
  ASSERT_EQ(gBS->SetTimer(Tick, TimerPeriodic, 10 * 10000), EFI_SUCCESS);  // every 10 ms
  gBS->Stall(20 * 1000);
  EXPECT_EQ(gLog.size(), 2u);
  gBS->Stall(10 * 1000);
  using Log = std::vector<std::pair<std::string, EFI_TPL>>;
  EXPECT_EQ(gLog, (Log{{"tick", TPL_NOTIFY}, {"tick", TPL_NOTIFY}, {"once", TPL_CALLBACK}, {"tick", TPL_NOTIFY}}));
  EXPECT_EQ(fw.Events().Now(), 300000u);
  gBS->SetTimer(Tick, TimerCancel, 0);
  gBS->Stall(100 * 1000);
  EXPECT_EQ(gLog.size(), 4u);
  gBS->CloseEvent(Once);
  gBS->CloseEvent(Tick);
}

TEST_F(EventsTest, WaitForEventAdvancesTimeToTheTimer) {
  EFI_EVENT Timer = nullptr, Never = nullptr;
  ASSERT_EQ(gBS->CreateEvent(EVT_TIMER, 0, nullptr, nullptr, &Timer), EFI_SUCCESS);
  ASSERT_EQ(gBS->CreateEvent(0, 0, nullptr, nullptr, &Never), EFI_SUCCESS);
  ASSERT_EQ(gBS->SetTimer(Timer, TimerRelative, 5 * 10000000ull), EFI_SUCCESS);
  EFI_EVENT List[] = {Never, Timer};
  UINTN Index = 9;
  EXPECT_EQ(gBS->WaitForEvent(2, List, &Index), EFI_SUCCESS);
  // Index is the position in List of the event that ended the wait, so Timer gives 1.
  EXPECT_EQ(Index, 1u);
  EXPECT_EQ(fw.Events().Now(), 5 * 10000000ull);

  // Waiting is allowed only at TPL_APPLICATION; above it the call is refused before any event is
  // looked at.
  EFI_TPL Old = gBS->RaiseTPL(TPL_CALLBACK);
  EXPECT_EQ(gBS->WaitForEvent(1, List, &Index), EFI_UNSUPPORTED);
  gBS->RestoreTPL(Old);

  // Nothing can signal Never: the boot ends as hung instead of spinning.
  auto Outcome = fw.RunBoot([&] { gBS->WaitForEvent(1, List, &Index); });
  EXPECT_EQ(Outcome.End, sim::BootEnd::Hung);
  EXPECT_NE(Outcome.HangReason.find("WaitForEvent"), std::string::npos);
}

TEST_F(EventsTest, IdleHooksLetTheWaitGoOn) {
  EFI_EVENT Key = nullptr;
  ASSERT_EQ(gBS->CreateEvent(0, 0, nullptr, nullptr, &Key), EFI_SUCCESS);
  int Calls = 0;
  // Key has no timer, so nothing but this hook can signal it. The wait calls the hook once, finds
  // Key signalled on its next look and returns index 0.
  fw.Events().OnIdle([&] {
    Calls++;
    fw.Events().Advance(1000);
    gBS->SignalEvent(Key);
    return true;
  });
  UINTN Index = 1;
  EXPECT_EQ(gBS->WaitForEvent(1, &Key, &Index), EFI_SUCCESS);
  EXPECT_EQ(Index, 0u);
  EXPECT_EQ(Calls, 1);
  gBS->CloseEvent(Key);
}

TEST_F(EventsTest, WatchdogIsRecordedAndResetsTheMachineWhenItExpires) {
  auto Outcome = fw.RunBoot([] {
    // Timeouts are in seconds and stalls in microseconds. The first watchdog is disarmed at 299 s,
    // one second before expiry; the idle 10 s pass unharmed; the one armed at 309 s expires at 314
    // s, inside the last stall.
    gBS->SetWatchdogTimer(300, 0x10000, 10, const_cast<CHAR16 *>(u"boot"));
    gBS->Stall(299 * 1000000);
    gBS->SetWatchdogTimer(0, 0, 0, nullptr);
    gBS->Stall(10 * 1000000);
    gBS->SetWatchdogTimer(5, 0, 0, nullptr);
    gBS->Stall(6 * 1000000);
  });
  ASSERT_TRUE(Outcome.WasReset());
  EXPECT_TRUE(Outcome.Reset->ByWatchdog);
  EXPECT_EQ(Outcome.Reset->Type, EfiResetCold);
  EXPECT_EQ(Outcome.Reset->Time, (299 + 10 + 5) * 10000000ull);
  const auto &W = fw.Record().Watchdog;
  // Disarming with a timeout of 0 is recorded like any other call, which makes three entries.
  ASSERT_EQ(W.size(), 3u);
  EXPECT_EQ(W[0].Timeout, 300u);
  EXPECT_EQ(W[0].Code, 0x10000u);
  EXPECT_EQ(W[0].Data, u"boot");
  EXPECT_EQ(W[1].Timeout, 0u);
}

}  // namespace
