// What the platform put into the handle database, so that the boot
// application can take it back before it returns: the firmware unloads an
// application when its entry point returns, and an interface left behind
// would point into freed image memory (the firmware's own boot menu, started
// next, calls the PCD protocol and would jump there).
#include "PlatformProtocols.h"
#include "PlatformTextLookup.h"
#include "Trace.h"
#include "UefiBootServicesTableLib.h"

namespace {

constexpr UINTN MAX_INSTALLED = 32;

struct Installed {
  EFI_HANDLE Handle;
  EFI_GUID *Guid;
  VOID *Interface;
  VOID *Previous;  // the firmware's interface this one replaced, or NULL
};

constinit Installed gInstalled[MAX_INSTALLED] = {};
constinit UINTN gCount = 0;


VOID RememberInstalled(EFI_HANDLE Handle, EFI_GUID *Guid, VOID *Interface, VOID *Previous) {
  if (gCount < MAX_INSTALLED) {
    gInstalled[gCount++] = Installed{Handle, Guid, Interface, Previous};
  }
}

}  // namespace

EFI_STATUS InstallOnNewHandle(EFI_GUID *Guid, VOID *Interface) {
  EFI_HANDLE Handle = NULL;
  EFI_STATUS Status = gBS->InstallProtocolInterface(&Handle, Guid, EFI_NATIVE_INTERFACE, Interface);
  if (!EFI_ERROR(Status)) {
    RememberInstalled(Handle, Guid, Interface, NULL);
  }
  return Status;
}

EFI_STATUS FindFirmwareInterface(EFI_GUID *Guid, EFI_HANDLE *Handle, VOID **Interface) {
  UINTN Count = 0;
  EFI_HANDLE *Handles = NULL;
  EFI_STATUS Status = gBS->LocateHandleBuffer(ByProtocol, Guid, NULL, &Count, &Handles);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // LocateProtocol answers with the first instance, so that is the one to
  // stand in front of.
  *Handle = Count > 0 ? Handles[0] : NULL;
  gBS->FreePool(Handles);
  if (*Handle == NULL) {
    return EFI_NOT_FOUND;
  }
  Status = gBS->HandleProtocol(*Handle, Guid, Interface);
  return EFI_ERROR(Status) || *Interface != NULL ? Status : EFI_NOT_FOUND;
}

EFI_STATUS ReplaceFirmwareInterface(EFI_HANDLE Handle, EFI_GUID *Guid, VOID *Firmware, VOID *Ours) {
  EFI_STATUS Status = gBS->ReinstallProtocolInterface(Handle, Guid, Firmware, Ours);
  if (!EFI_ERROR(Status)) {
    RememberInstalled(Handle, Guid, Ours, Firmware);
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
