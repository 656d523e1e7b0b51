#include "PlatformProtocols.h"
#include "UefiBootServicesTableLib.h"

EFI_STATUS InstallOnNewHandle(EFI_GUID *Guid, VOID *Interface) {
  EFI_HANDLE Handle = NULL;
  return gBS->InstallProtocolInterface(&Handle, Guid, EFI_NATIVE_INTERFACE, Interface);
}
