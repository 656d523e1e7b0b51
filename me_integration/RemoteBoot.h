// The management engine's remote boot and the boot-setting overrides around
// it: MeBootProtocol's RemoteBoot, the Secure Boot override that the first
// fetch of the ASF boot options runs, and the admission callback Tarvik
// registers with the platform's USB port filter.
#pragma once

#include "Protocol/UsbPortFilterProtocol.h"
#include "Uefi.h"

// MeBootProtocol function 11. Does not return when a boot succeeds.
EFI_STATUS EFIAPI RemoteBoot();

// Switches Secure Boot off for a USB-redirection boot and on again after it;
// does not return when it changes the setting (cold reset).
EFI_STATUS ApplySecureBootOverride();

// Registered with UsbPortFilterProtocol at start-up.
BOOLEAN EFIAPI UsbPortAdmission(VOID *Context, UINT8 *InterfaceDescriptor, VOID *Device, UINT8 Port);
