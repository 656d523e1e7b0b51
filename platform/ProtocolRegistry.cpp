// What the platform put into the handle database, so that the boot
// application can take it back before it returns: the firmware unloads an
// application when its entry point returns, and an interface left behind
// would point into freed image memory (the firmware's own boot menu, started
// next, calls the PCD protocol and would jump there).
#include "PlatformProtocols.h"
#include "Trace.h"
#include "UefiBootServicesTableLib.h"

namespace {

constexpr UINTN MAX_INSTALLED = 16;

struct Installed {
  EFI_HANDLE Handle;
  EFI_GUID *Guid;
  VOID *Interface;
  VOID *Previous;  // the firmware's interface this one replaced, or NULL
};

constinit Installed gInstalled[MAX_INSTALLED] = {};
constinit UINTN gCount = 0;

}  // namespace

VOID RememberInstalled(EFI_HANDLE Handle, EFI_GUID *Guid, VOID *Interface, VOID *Previous) {
  if (gCount < MAX_INSTALLED) {
    gInstalled[gCount++] = Installed{Handle, Guid, Interface, Previous};
  }
}

EFI_STATUS InstallOnNewHandle(EFI_GUID *Guid, VOID *Interface) {
  EFI_HANDLE Handle = NULL;
  EFI_STATUS Status = gBS->InstallProtocolInterface(&Handle, Guid, EFI_NATIVE_INTERFACE, Interface);
  if (!EFI_ERROR(Status)) {
    RememberInstalled(Handle, Guid, Interface, NULL);
  }
  return Status;
}

VOID UninstallPlatformProtocols() {
  TraceLine Line("protocols-removed");
  // Newest first, the reverse of installation.
  while (gCount > 0) {
    Installed &I = gInstalled[--gCount];
    EFI_STATUS Status = I.Previous != NULL ? gBS->ReinstallProtocolInterface(I.Handle, I.Guid, I.Interface, I.Previous)
                                           : gBS->UninstallProtocolInterface(I.Handle, I.Guid, I.Interface);
    Line.Status("status", Status);
  }
  RemovePlatformTexts();
  Line.Emit();
}
