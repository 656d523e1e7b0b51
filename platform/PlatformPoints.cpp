// The points of the platform's boot at which a scenario installs the
// protocols other components install only to be seen (MebxReady and the two
// triggers): each installation is a new handle with a NULL interface, so
// every one of them fires the notifications registered for the protocol.
#include "MePlatform.h"
#include "PlatformProtocols.h"
#include "Protocol/ConsoleSetupTrigger.h"
#include "Protocol/MebxReadyProtocol.h"
#include "Protocol/WatchdogStopTrigger.h"
#include "Trace.h"

namespace {

EFI_GUID *PointProtocolGuid(PointProtocol Protocol) {
  switch (Protocol) {
    case PointProtocol::MebxReady:
      return &gMebxReadyProtocolGuid;
    case PointProtocol::WatchdogStopTrigger:
      return &gWatchdogStopTriggerGuid;
    case PointProtocol::ConsoleSetupTrigger:
      return &gConsoleSetupTriggerGuid;
    case PointProtocol::Count:
      break;
  }
  return NULL;
}

}  // namespace

VOID PassPlatformPoint(const Scenario *Settings, PlatformPoint Point) {
  TraceLine Line("point");
  Line.Ascii("name", PlatformPointName(Point));
  Line.Emit();
  // What changed since the last point comes before what the installations
  // below set off.
  TraceMePolicyFlags(Point);
  for (UINTN Index = 0; Index < Settings->InstallationCount; Index++) {
    const ScenarioInstallation &I = Settings->Installations[Index];
    EFI_GUID *Guid = PointProtocolGuid(I.Protocol);
    if (I.Point != Point || Guid == NULL) {
      continue;
    }
    TraceLine Installed("install");
    Installed.Ascii("protocol", PointProtocolName(I.Protocol));
    Installed.Ascii("point", PlatformPointName(Point));
    Installed.Emit();
    // Notifications run inside the installation; the status follows them.
    EFI_STATUS Status = InstallOnNewHandle(Guid, NULL);
    TraceLine Done("installed");
    Done.Ascii("protocol", PointProtocolName(I.Protocol));
    Done.Status("status", Status);
    Done.Emit();
  }
  TraceMePolicyFlags(Point);
}
