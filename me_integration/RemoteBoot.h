// The management engine's remote boot and the boot-setting overrides around
// it: MeBootProtocol's RemoteBoot, the Secure Boot override that the first
// fetch of the ASF boot options runs, and the admission callback Tarvik
// registers with the platform's USB port filter.
#pragma once

#include "Protocol/UsbPortFilterProtocol.h"
#include "Uefi.h"

// MeBootProtocol function 11. Does not return when a boot succeeds.
// EFI_NOT_FOUND without the engine's state, its record or a boot request;
// EFI_UNSUPPORTED when the redirection device has no option (the screen is
// left alone) or the special command is one Tarvik does not carry out (the
// screen has been cleared). When every boot tried came back: the status of
// the legacy BIOS's lookup (EFI_SUCCESS on a platform with one).
EFI_STATUS EFIAPI RemoteBoot();

// Switches Secure Boot off for a USB-redirection boot and on again after it,
// with a cold reset after each switch. Returns EFI_SUCCESS when there is
// nothing to switch, and the write's error when the store refused the
// switch (then nothing is changed and no reset is made).
EFI_STATUS ApplySecureBootOverride();

// Registered with UsbPortFilterProtocol at start-up.
BOOLEAN EFIAPI UsbPortAdmission(VOID *Context, UINT8 *InterfaceDescriptor, VOID *Device, UINT8 Port);
