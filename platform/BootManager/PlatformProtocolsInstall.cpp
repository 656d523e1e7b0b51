/*
 * Installs the protocols the scenario switches on, in table order, and traces each outcome on one
 * line.
 */
#include "BootManager.h"
#include "PlatformProtocols.h"
#include "Trace.h"

namespace {

// The table's Install functions take no arguments, so Pcd and AccessCheck get the settings from
// here; it must be set before either runs.
constinit const Scenario *gSettings = NULL;

EFI_STATUS Pcd() { return InstallPlatformPcd(gSettings); }
EFI_STATUS AccessCheck() { return InstallAccessCheck(gSettings); }

struct Installer {
  PlatformProtocol Which;
  const CHAR8 *Name;
  EFI_STATUS (*Install)();
};

// The PCD answers go first: the images read them from their first calls.
constinit Installer gInstallers[] = {
  {PlatformProtocol::Pcd, "Pcd", Pcd},
  {PlatformProtocol::MenuDisplay, "MenuDisplay", InstallMenuDisplay},
  {PlatformProtocol::AccessCheck, "AccessCheck", AccessCheck},
  {PlatformProtocol::ReentryNotify, "ReentryNotify", InstallReentryNotify},
  {PlatformProtocol::StringProvider, "StringProvider", InstallStringProvider},
  {PlatformProtocol::LanguageSelect, "LanguageSelect", InstallLanguageSelect},
  {PlatformProtocol::MessageDialog, "MessageDialog", InstallMessageDialog},
  {PlatformProtocol::DisplayOwnership, "DisplayOwnership", InstallDisplayOwnership},
};

}  // namespace

// A failed install is only traced: the loop goes on to the next entry and the caller gets no
// status.
VOID InstallPlatformProtocols(const Scenario *Settings) {
  gSettings = Settings;
  TraceLine Line("protocols");
  for (const Installer &I : gInstallers) {
    // The enumerator's value picks the switch, so reordering the table changes only the install
    // order.
    if (Settings->Install[(UINTN)I.Which]) {
      Line.Status(I.Name, I.Install());
    } else {
      Line.Ascii(I.Name, "off");
    }
  }
  Line.Emit();
}
