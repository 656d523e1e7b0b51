/*
 * Carries out a forced CD/DVD boot by walking two stored option orders, UEFI before legacy, with a
 * visitor that tests each option and boots a match. Visitors return nothing, so a boot that comes
 * back simply lets the walk go on.
 */
#include "RemovableMediaBoot.h"

#include "PoolPtr.h"
#include "Protocol/BlockIo.h"
#include "SpaceKeyInjection.h"
#include "UefiBootServicesTableLib.h"
#include "VendorVariables.h"
#include "boot/BootExecution.h"
#include "options/BbsOption.h"
#include "options/LoadOptions.h"
#include "remote_boot/OptionBlockIo.h"
#include "remote_boot/VendorOrderScan.h"

namespace {

VOID BootWithSpaceKey(BootOptionEntry *Entry) {
  // The key goes in first, since a boot that succeeds does not come back here.
  InjectSpaceKey();
  BootLoadOptionClearingScreen(Entry);
}

VOID BootIfRemovableMedia(BootOptionEntry *Entry) {
  const EFI_BLOCK_IO_MEDIA *Media = FindOptionMedia(Entry);
  if (Media == NULL || Media->RemovableMedia != TRUE) {
    return;
  }
  BootWithSpaceKey(Entry);
}

VOID BootIfLegacyCdRom(BootOptionEntry *Entry) {
  UINT16 DeviceType;
  // DeviceType is uninitialised until the call succeeds, so the comparison must stay second.
  if (GetBbsDeviceType(Entry, &DeviceType) && DeviceType == BBS_TYPE_CDROM) {
    BootWithSpaceKey(Entry);
  }
}

// The whole variable, read now: setup may have changed it during this boot.
VOID BootFromOrder(const CHAR16 *Name, VENDOR_ORDER_VISITOR Visit) {
  UINTN Size = 0;
  PoolPtr<VOID> Order(ReadVariableAlloc(Name, &gOqVariableGuid, &Size));
  // An order that cannot be read ends this pass only.
  if (!Order) {
    return;
  }
  ForEachVendorOrderOption(VendorOrderView(Order.get(), Size), Visit);
}

}  // namespace

VOID BootFirstRemovableOption() {
  BootFromOrder(OQ_UEFI_BOOT_ORDER_VARIABLE_NAME, BootIfRemovableMedia);
  BootFromOrder(OQ_LEGACY_BOOT_ORDER_VARIABLE_NAME, BootIfLegacyCdRom);
}
