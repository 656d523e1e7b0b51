// Operations whose bodies come with the remote boot (RemoteBoot, the Secure
// Boot override, the USB port admission). The rest of the driver already
// calls them at their places; until they are built each does nothing and
// answers as if there were nothing to do: no remote boot carried out, no
// setting changed, every USB device admitted (as without Tarvik's callback).
#include "RemoteBoot.h"

EFI_STATUS EFIAPI RemoteBoot() { return EFI_UNSUPPORTED; }

EFI_STATUS ApplySecureBootOverride() { return EFI_SUCCESS; }

BOOLEAN EFIAPI UsbPortAdmission(VOID *Context, UINT8 *InterfaceDescriptor, VOID *Device, UINT8 Port) { return TRUE; }
