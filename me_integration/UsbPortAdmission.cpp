// The admission callback Tarvik registers with the platform's USB port
// filter: USB mass storage stays out while USB boot is off, and the
// management engine's USB-redirection device is let in only for a
// redirection boot. Platform setting 334 follows the last device examined.
#include "FixedVariable.h"
#include "MeState.h"
#include "PcdLib.h"
#include "PlatformSettings.h"
#include "RemoteBoot.h"
#include "UsbrBootOption.h"
#include "VendorVariables.h"

namespace {

constexpr UINTN kInterfaceClassOffset = 5;  // bInterfaceClass (USB 2.0, table 9-12)
constexpr UINT8 kMassStorageClass = 0x08;

// The redirection device's port number on this PCH; FALSE when the PCH is
// not one Tarvik knows, which has none.
BOOLEAN UsbrPort(UINT8 *Port) {
  switch (PchClass()) {
    case PCH_CLASS_1:
      *Port = USBR_PORT_PCH_CLASS_1;
      return TRUE;
    case PCH_CLASS_2:
      *Port = USBR_PORT_PCH_CLASS_2;
      return TRUE;
    default:
      return FALSE;
  }
}

BOOLEAN UsbBootEnabled() {
  VendorBootOptions Switches;
  return !EFI_ERROR(
             ReadFixedSizeVariable(OQ_BOOT_OPTIONS_VARIABLE_NAME, &gOqVariableGuid, &Switches, sizeof(Switches))) &&
         Switches.UsbBoot != 0;
}

}  // namespace

BOOLEAN EFIAPI UsbPortAdmission(VOID *Context, UINT8 *InterfaceDescriptor, VOID *Device, UINT8 Port) {
  if (Context == NULL || Device == NULL) {
    return TRUE;
  }
  if (InterfaceDescriptor != NULL && InterfaceDescriptor[kInterfaceClassOffset] == kMassStorageClass &&
      !UsbBootEnabled()) {
    return FALSE;
  }
  UINT8 RedirectionPort;
  if (UsbrPort(&RedirectionPort) && Port == RedirectionPort) {
    EnsureMeState();
    if (!AmtStateQuery(&AmtStateProtocol::UsbrBootRequested)) {
      return FALSE;
    }
    LibPcdSetBoolS(PCD_ME_USBR_PORT_ADMITTED_TOKEN, TRUE);
    return TRUE;
  }
  LibPcdSetBoolS(PCD_ME_USBR_PORT_ADMITTED_TOKEN, FALSE);
  return TRUE;
}
