// The management engine's firmware-state warnings, from its firmware status
// register (or the status HOB while its PCI function is hidden). Each text
// ends with a carriage return and no line feed, so the next one starts at
// the beginning of the same line, over it.
#include "BdsHooks.h"

#include "IoLib.h"
#include "MeState.h"
#include "PciExpressConfig.h"
#include "Protocol/MeUnlockPolicyProtocol.h"
#include "Protocol/SimpleTextOut.h"
#include "ProtocolLookup.h"
#include "UefiRuntimeServicesTableLib.h"

namespace {

// Fields of the firmware status register.
constexpr UINT32 kManufacturingMode = 0x10;  // bit 4: the machine is not committed yet
constexpr UINT32 kStateMask = 0xF;           // bits 0-3
constexpr UINT32 kErrorCodeShift = 12;       // bits 12-15
constexpr UINT32 kModeShift = 16;            // bits 16-19: the operation mode
constexpr UINT32 kFieldMask = 0xF;

constexpr UINT32 kModeDebug = 2;
constexpr UINT32 kModeSoftTemporaryDisable = 3;
constexpr UINT32 kModeSecurityOverrideJumper = 4;  // the HDA_SDO strap
constexpr UINT32 kModeSecurityOverrideMei = 5;     // HMRFPO enabled through the MEI
// In debug mode with this state and error code the manufacturing bit is no
// uncommitted machine.
constexpr UINT32 kDebugQuietState = 4;
constexpr UINT32 kDebugQuietErrorCode = 2;

constexpr UINT16 kHiddenFunctionId = 0xFFFF;
// How long the production-mode warning stays before the power goes off.
constexpr UINTN kUnlockForbiddenStallMicroseconds = 5000000;

constexpr const CHAR16 *kNotCommitted = u"WARNING!! - Machine is not in committed state!\r";
constexpr const CHAR16 *kSoftTemporaryDisable =
    u"Soft Temporary Disable. To enable ME, check Active Management (AMT) option in F10 Setup\r";
constexpr const CHAR16 *kUnlockForbidden = u"ME Unlock is forbidden in production mode.\r";
constexpr const CHAR16 *kAssertedHdaSdo = u"Asserted HDA_SDO.\r";
constexpr const CHAR16 *kHdaSdo =
    u"HDA_SDO. To lock SPI, do global reset or remove AC & DC then boot after updating SPI.\r";
constexpr const CHAR16 *kHmrfpo =
    u"HMRFPO Enable MEI. To lock ME, do global reset or remove AC & DC then boot after updating ME.\r";

BOOLEAN ReadFirmwareStatus(UINT32 *Status) {
  if (MmioRead16(ME_DEVICE_ID_ADDRESS) == kHiddenFunctionId) {
    return ReadMeStatusHob(Status);
  }
  *Status = MmioRead32(ME_FIRMWARE_STATUS_ADDRESS);
  return TRUE;
}

VOID Show(const CHAR16 *Text) {
  if (gST->ConOut != NULL && gST->ConOut->OutputString != NULL) {
    gST->ConOut->OutputString(gST->ConOut, const_cast<CHAR16 *>(Text));
  }
}

// Without the platform's policy, unlocking is not permitted.
BOOLEAN UnlockPermitted() {
  auto *Policy = LocateInterface<MeUnlockPolicyProtocol>(&gMeUnlockPolicyProtocolGuid);
  return Policy != NULL && Policy->IsUnlockPermitted != NULL && Policy->IsUnlockPermitted();
}

UINT32 Field(UINT32 Status, UINT32 Shift) { return (Status >> Shift) & kFieldMask; }

}  // namespace

EFI_STATUS EFIAPI ReportMeFirmwareState() {
  UINT32 Status = 0;
  if (!ReadFirmwareStatus(&Status) || Status == 0) {
    return EFI_NOT_FOUND;
  }
  UINT32 Mode = Field(Status, kModeShift);
  BOOLEAN Manufacturing = (Status & kManufacturingMode) != 0;
  BOOLEAN DebugQuiet = (Status & kStateMask) == kDebugQuietState &&
                       Field(Status, kErrorCodeShift) == kDebugQuietErrorCode && Mode == kModeDebug;
  if (Manufacturing && Mode != kModeSecurityOverrideJumper && !DebugQuiet) {
    Show(kNotCommitted);
  }
  switch (Mode) {
    case kModeSoftTemporaryDisable:
      Show(kSoftTemporaryDisable);
      break;
    case kModeSecurityOverrideJumper:
      if (!UnlockPermitted()) {
        Show(kUnlockForbidden);
        gBS->Stall(kUnlockForbiddenStallMicroseconds);
        gRT->ResetSystem(EfiResetShutdown, EFI_SUCCESS, 0, NULL);
      }
      Show(Manufacturing ? kAssertedHdaSdo : kHdaSdo);
      break;
    case kModeSecurityOverrideMei:
      Show(kHmrfpo);
      break;
    default:
      break;
  }
  return EFI_NOT_FOUND;
}
