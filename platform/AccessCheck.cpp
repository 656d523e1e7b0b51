// AccessCheckProtocol answering from the scenario: on a real board this is
// the setup password check; here a test decides whether setup, option-ROM
// management, the firmware update, the language menu and the guarded boots
// are allowed.
#include "PlatformProtocols.h"
#include "Protocol/AccessCheckProtocol.h"
#include "Trace.h"

namespace {

constinit AccessAnswer gCheckAccess = AccessAnswer::Allow;
constinit AccessAnswer gCheckBootAccess = AccessAnswer::Allow;

EFI_STATUS Answer(const CHAR8 *Which, AccessAnswer Value) {
  EFI_STATUS Status = Value == AccessAnswer::Allow ? EFI_SUCCESS : EFI_ACCESS_DENIED;
  TraceLine Line("access-check");
  Line.Ascii("check", Which);
  Line.Status("answer", Status);
  Line.Emit();
  return Status;
}

EFI_STATUS EFIAPI CheckAccess() { return Answer("CheckAccess", gCheckAccess); }
EFI_STATUS EFIAPI CheckBootAccess() { return Answer("CheckBootAccess", gCheckBootAccess); }

constinit AccessCheckProtocol gAccessCheck = {};

}  // namespace

EFI_STATUS InstallAccessCheck(const Scenario *Settings) {
  gCheckAccess = Settings->CheckAccess;
  gCheckBootAccess = Settings->CheckBootAccess;
  gAccessCheck.CheckAccess = CheckAccess;
  // An absent boot check is a NULL slot, which callers count as refused.
  gAccessCheck.CheckBootAccess = Settings->CheckBootAccess == AccessAnswer::Absent ? NULL : CheckBootAccess;
  return InstallOnNewHandle(&gAccessCheckProtocolGuid, &gAccessCheck);
}
