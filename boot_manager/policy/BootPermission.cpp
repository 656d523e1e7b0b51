// The boot permission check the boot routine applies to every option, and
// the option tests behind it.
#include "policy/BootPermission.h"

#include "boot_file/DevicePathMatch.h"
#include "options/BbsOption.h"
#include "options/NetworkOption.h"
#include "policy/VendorBootVariables.h"
#include "policy/VendorVariableCache.h"

namespace {

// The vendor order that lists the option: the legacy one for BBS options.
VendorOrderView OrderOf(const BootOptionEntry *Entry) {
  return IsBbsOption(Entry) ? CachedLegacyBootOrder() : CachedUefiBootOrder();
}

BOOLEAN IsApplication(const BootOptionEntry *Entry) {
  return (Entry->Attributes & LOAD_OPTION_CATEGORY_APP) != 0;
}

BOOLEAN IsAllowedBySwitches(const BootOptionEntry *Entry) {
  // Application options (setup, diagnostics) boot whatever the lists say;
  // every other option needs its list switched on.
  if (!IsApplication(Entry) && (!LoadVendorBootVariables(FALSE) || !OrderOf(Entry).ClassEnabled())) {
    return FALSE;
  }
  if (IsDisabledInVendorOrder(Entry)) {
    return FALSE;
  }
  if (IsUsbOption(Entry)) {
    // A USB network adapter boots under the network switch, not the USB one.
    return (LoadVendorBootVariables(FALSE) && CachedBootSwitches().UsbBoot()) || IsAnyNetworkOption(Entry);
  }
  if (IsRemovableNonUsbOption(Entry)) {
    return LoadVendorBootVariables(FALSE) && CachedBootSwitches().RemovableMediaBoot();
  }
  return TRUE;
}

}  // namespace

BOOLEAN IsBootOptionAllowed(const BootOptionEntry *Entry) {
  if (Entry == NULL || !IsAllowedBySwitches(Entry)) {
    return FALSE;
  }
  // Other firmware components mark options that must never boot; the mark
  // counts only on a record that carries the library's signature.
  return !(Entry->Signature == LOAD_OPTION_SIGNATURE && (Entry->VendorFlags & VENDOR_FLAG_BOOT_REFUSED) != 0);
}

BOOLEAN IsUsbOption(const BootOptionEntry *Entry) {
  if (Entry == NULL) {
    return FALSE;
  }
  if (IsBbsOption(Entry)) {
    UINT16 Index;
    return GetBbsIndex(Entry, &Index) && BbsIndexIn(Index, BBS_INDEX_FIRST_USB, BBS_INDEX_LAST_USB);
  }
  return FindDevicePathNode(Entry->FilePath, MESSAGING_DEVICE_PATH, MSG_USB_DP) != NULL ||
         FindDevicePathNode(Entry->FilePath, MESSAGING_DEVICE_PATH, MSG_USB_CLASS_DP) != NULL;
}

BOOLEAN IsRemovableNonUsbOption(const BootOptionEntry *Entry) {
  return Entry != NULL && (Entry->VendorFlags & VENDOR_FLAG_DEVICE_CLASS_MASK) == VENDOR_DEVICE_CLASS_REMOVABLE &&
         !IsUsbOption(Entry) && !IsAnyNetworkOption(Entry);
}

BOOLEAN IsDisabledInVendorOrder(const BootOptionEntry *Entry) {
  if (Entry == NULL || !LoadVendorBootVariables(FALSE)) {
    return FALSE;
  }
  VendorOrderView Order = OrderOf(Entry);
  UINTN Index = Order.Find(Entry->OptionNumber);
  return Index != MAX_UINTN && Order.OptionEnabled(Index) == 0;
}
