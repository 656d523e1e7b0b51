// The vendor boot order as a board's setup component keeps it beside the
// firmware's BootOrder: the boot library's policy refuses every option while
// OQ_UefiBootOrder, OQ_LegacyBootOrder or OQ_BootOptions is missing, and
// Tarvik's forced boots walk OQ_UefiBootOrder. OVMF has no such component,
// so the platform writes the two orders from BootOrder (OQ_BootOptions is
// the scenario's, a preset variable).
//
// The options on the platform's own disk stay listed but disabled: that
// disk stands for the board's firmware, and booting it would start the
// platform again.
#include "BaseMemoryLib.h"
#include "BootOptionWalk.h"
#include "DevicePathLib.h"
#include "TarvikBoot.h"
#include "UefiRuntimeServicesTableLib.h"
#include "VendorVariables.h"

namespace {

// TRUE when one of the two paths begins with the other (the whole disk and
// a partition on it).
BOOLEAN SameDevice(const EFI_DEVICE_PATH_PROTOCOL *A, const EFI_DEVICE_PATH_PROTOCOL *B) {
  if (A == NULL || B == NULL) {
    return FALSE;
  }
  UINTN SizeA = GetDevicePathSize(A) - END_DEVICE_PATH_LENGTH;
  UINTN SizeB = GetDevicePathSize(B) - END_DEVICE_PATH_LENGTH;
  UINTN Shorter = SizeA < SizeB ? SizeA : SizeB;
  return Shorter > 0 && CompareMem(A, B, Shorter) == 0;
}

EFI_STATUS WriteOrder(const CHAR16 *Name, VendorBootOrder *Order) {
  return gRT->SetVariable(const_cast<CHAR16 *>(Name), &gOqVariableGuid,
                          EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS,
                          sizeof(*Order), Order);
}

}  // namespace

VOID WriteVendorBootOrder(const Scenario *Settings, EFI_HANDLE BootDisk) {
  if (!Settings->VendorBootOrder) {
    return;
  }
  const EFI_DEVICE_PATH_PROTOCOL *Disk = DevicePathFromHandle(BootDisk);
  VendorBootOrder Uefi = {};
  Uefi.ClassEnabled = 1;
  TraceLine Line("vendor-boot-order");
  ForEachBootOption([&](const CHAR16 *Name, const BootOptionEntry &Entry) {
    if (Uefi.Count == VENDOR_BOOT_ORDER_ENTRIES) {
      return TRUE;
    }
    UINT8 Enabled = SameDevice(Entry.FilePath, Disk) ? 0 : 1;
    Uefi.OptionNumbers[Uefi.Count] = (UINT16)Entry.OptionNumber;
    Uefi.OptionEnabled[Uefi.Count] = Enabled;
    Uefi.Sequence[Uefi.Count] = (UINT8)(Uefi.Count + 1);
    Uefi.Count++;
    Line.Text(Enabled ? "enabled" : "disabled", Name);
    return FALSE;
  });
  VendorBootOrder Legacy = {};
  Line.Status("uefi", WriteOrder(OQ_UEFI_BOOT_ORDER_VARIABLE_NAME, &Uefi));
  Line.Status("legacy", WriteOrder(OQ_LEGACY_BOOT_ORDER_VARIABLE_NAME, &Legacy));
  Line.Emit();
}
