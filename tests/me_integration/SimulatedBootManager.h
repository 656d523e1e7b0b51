// The platform boot manager's side of the hooks, as the whole-boot tests
// play it: it publishes BdsHookTable before Tarvik loads and, once the
// drivers are dispatched, calls the hooks at the points a boot manager does,
// up to the point where it would boot its own options.
#pragma once

#include <optional>

#include "BdsHookTableStandIn.h"
#include "Protocol/ConsoleSetupTrigger.h"

namespace tarviktest {

struct SimulatedBootManager {
  explicit SimulatedBootManager(sim::Firmware &Fw) : Fw(Fw), Bds(Fw) {}

  // What the boot manager learnt and what the engine's requests answered.
  struct Seen {
    BOOLEAN RequestAbsent = TRUE;
    BOOLEAN MenuRequested = FALSE;
    EFI_EVENT Hotkeys = nullptr;
    EFI_STATUS Requests = EFI_NOT_STARTED;
  };

  Seen Run() {
    BdsHookTable &T = *Bds.Table();
    Seen S;
    T.ReportMeFirmwareState();
    T.PrepareMeConsoles();
    // The platform sets its consoles up.
    Fw.Handles().Add(gConsoleSetupTriggerGuid, nullptr);
    T.SelectSolTextMode();
    S.Hotkeys = T.RegisterMeHotkeys();
    T.InstallStoredOptionRoms(TRUE);
    T.DispatchAddInOptionRoms(TRUE, TRUE);
    T.NothingHook();
    S.RequestAbsent = T.MeBootRequestAbsent();
    S.MenuRequested = T.QueryMenuRequest();
    S.Requests = T.RunMeBootRequests();
    return S;
  }

  sim::Firmware &Fw;
  sim::BdsHookTableStandIn Bds;
};

}  // namespace tarviktest
