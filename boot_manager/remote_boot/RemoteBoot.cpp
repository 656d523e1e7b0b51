// The management engine's remote boots to the network and to a hard disk:
// the first suitable option in the vendor orders boots. Tarvik's.
#include "remote_boot/RemoteBoot.h"

#include "Protocol/BlockIo.h"
#include "ProtocolLookup.h"
#include "UefiBootServicesTableLib.h"
#include "boot/BootExecution.h"
#include "boot/ConsoleClear.h"
#include "options/BbsOption.h"
#include "options/NetworkOption.h"
#include "policy/BootPermission.h"
#include "policy/VendorBootVariables.h"
#include "policy/VendorVariableCache.h"
#include "remote_boot/OptionBlockIo.h"
#include "remote_boot/VendorOrderScan.h"

namespace {

// BBS table ranges of the platform: 1 to 8 hold the on-board disks, 21 to 28
// the add-in devices.
constexpr UINT16 kFirstOnboardDisk = 1;
constexpr UINT16 kLastOnboardDisk = 8;
constexpr UINT16 kFirstAddIn = 21;
constexpr UINT16 kLastAddIn = 28;

VOID ClearScreenAndBoot(BootOptionEntry *Entry) {
  ClearConsole();
  BootLoadOptionClearingScreen(Entry);
}

VOID BootIfNetwork(BootOptionEntry *Entry) {
  if (IsNetworkOption(Entry)) {
    ClearScreenAndBoot(Entry);
  }
}

VOID BootIfLegacyNetwork(BootOptionEntry *Entry) {
  if (IsLegacyNetworkOption(Entry)) {
    ClearScreenAndBoot(Entry);
  }
}

VOID BootIfFixedDisk(BootOptionEntry *Entry) {
  if (IsUsbOption(Entry)) {
    return;
  }
  const EFI_BLOCK_IO_MEDIA *Media = FindOptionMedia(Entry);
  if (Media == NULL || Media->RemovableMedia) {
    return;
  }
  BootLoadOptionClearingScreen(Entry);
}

VOID BootIfLegacyDisk(BootOptionEntry *Entry) {
  UINT16 Index;
  UINT16 DeviceType;
  if (IsUsbOption(Entry) || !GetBbsIndex(Entry, &Index) || !GetBbsDeviceType(Entry, &DeviceType)) {
    return;
  }
  BOOLEAN OnboardDisk = Index >= kFirstOnboardDisk && Index <= kLastOnboardDisk && DeviceType == BBS_TYPE_HARDDRIVE;
  BOOLEAN AddInDevice = Index >= kFirstAddIn && Index <= kLastAddIn && DeviceType != BBS_TYPE_EMBEDDED_NETWORK;
  if (OnboardDisk || AddInDevice) {
    BootLoadOptionClearingScreen(Entry);
  }
}

// The UEFI order's options, then the legacy order's, each offered to its
// visitor.
VOID BootFromVendorOrders(VENDOR_ORDER_VISITOR Uefi, VENDOR_ORDER_VISITOR Legacy) {
  // Setup may have changed the orders during this boot.
  if (!LoadVendorBootVariables(TRUE)) {
    return;
  }
  // Each order is looked at after the boots of the one before; a boot that
  // returned may have reloaded the cache.
  ForEachVendorOrderOption(CachedUefiBootOrder(), Uefi);
  if (LoadVendorBootVariables(FALSE)) {
    ForEachVendorOrderOption(CachedLegacyBootOrder(), Legacy);
  }
}

}  // namespace

VOID BootFirstNetworkOption() { BootFromVendorOrders(BootIfNetwork, BootIfLegacyNetwork); }

VOID BootFirstFixedDiskOption() { BootFromVendorOrders(BootIfFixedDisk, BootIfLegacyDisk); }
