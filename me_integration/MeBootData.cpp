// MeBootProtocol's GetData: the questions the boot manager asks about the
// Serial-over-LAN console and the engine's boot options.
#include "FixedVariable.h"
#include "MeBootServices.h"
#include "MeState.h"
#include "Protocol/PciIo.h"
#include "ProtocolLookup.h"
#include "SolTerminalPath.h"
#include "UefiBootServicesTableLib.h"
#include "VendorVariables.h"

namespace {

// "MeOptions" chooses the terminal type; without a readable variable (absent,
// or larger than the record) the terminal is PC-ANSI.
const SolTerminalPath *SolTerminal() {
  MeOptions Options;
  if (!EFI_ERROR(ReadFixedSizeVariable(ME_OPTIONS_VARIABLE_NAME, &gOqVariableGuid, &Options, sizeof(Options))) &&
      Options.SolTerminalVt100Plus != 0) {
    return &gSolTerminalVt100PlusPath;
  }
  return &gSolTerminalPcAnsiPath;
}

// Segment and bus are not compared: the controller counts wherever the
// platform puts its bus.
BOOLEAN IsSolController(EFI_HANDLE Handle) {
  auto *PciIo = HandleInterface<EFI_PCI_IO_PROTOCOL>(Handle, &gEfiPciIoProtocolGuid);
  if (PciIo == NULL) {
    return FALSE;
  }
  UINTN Segment, Bus, Device, Function;
  if (PciIo->GetLocation == NULL || EFI_ERROR(PciIo->GetLocation(PciIo, &Segment, &Bus, &Device, &Function))) {
    return FALSE;
  }
  return Device == SOL_CONTROLLER_DEVICE && Function == SOL_CONTROLLER_FUNCTION;
}

}  // namespace

BOOLEAN EFIAPI GetData(UINTN Type, VOID *Data) {
  if (Type != ME_BOOT_DATA_SOL_TERMINAL_PATH && Type != ME_BOOT_DATA_ASF_BOOT_OPTIONS_MASK &&
      Type != ME_BOOT_DATA_IS_SOL_CONTROLLER) {
    return FALSE;
  }
  EnsureMeState();
  // A known type answers TRUE whatever its outcome; without a place to put
  // the answer there is no outcome.
  if (Data == NULL) {
    return TRUE;
  }
  switch (Type) {
    case ME_BOOT_DATA_SOL_TERMINAL_PATH:
      *static_cast<EFI_DEVICE_PATH_PROTOCOL **>(Data) =
          reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(const_cast<SolTerminalPath *>(SolTerminal()));
      break;
    case ME_BOOT_DATA_ASF_BOOT_OPTIONS_MASK:
      // Before a record was fetched the mask holds no options.
      *static_cast<UINT16 *>(Data) = gMe.BootOptions != NULL ? gMe.BootOptions->BootOptionsMask : 0;
      break;
    default: {
      auto *InOut = static_cast<UINTN *>(Data);
      *InOut = IsSolController(reinterpret_cast<EFI_HANDLE>(*InOut)) ? 1 : 0;
      break;
    }
  }
  return TRUE;
}
