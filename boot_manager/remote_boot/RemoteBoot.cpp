// The management engine's remote boots to the network and to a hard disk:
// the first suitable option in the vendor orders boots. Tarvik's.
#include "remote_boot/RemoteBoot.h"

#include "MemoryAllocationLib.h"
#include "Protocol/BlockIo.h"
#include "Protocol/SimpleTextOut.h"
#include "UefiBootServicesTableLib.h"
#include "boot/BootExecution.h"
#include "options/BbsOption.h"
#include "options/NetworkOption.h"
#include "policy/BootPermission.h"
#include "policy/OptionByNumber.h"
#include "policy/VendorBootVariables.h"
#include "policy/VendorVariableCache.h"
#include "remote_boot/OptionBlockIo.h"

namespace {

// BBS table ranges of the platform: 1 to 8 hold the on-board disks, 21 to 28
// the add-in devices.
constexpr UINT16 kFirstOnboardDisk = 1;
constexpr UINT16 kLastOnboardDisk = 8;
constexpr UINT16 kFirstAddIn = 21;
constexpr UINT16 kLastAddIn = 28;

typedef VOID (*OPTION_VISITOR)(BootOptionEntry *Entry);

// Calls Visit for every option of the order that can be read, in index order.
// The numbers are copied first: a boot may reload the cached variables and
// free the buffer behind the view.
VOID ForEachOption(VendorOrderView Cached, OPTION_VISITOR Visit) {
  if (!Cached.ClassEnabled()) {
    return;
  }
  UINTN Count = Cached.Count();
  UINT16 Numbers[VENDOR_BOOT_ORDER_ENTRIES];
  for (UINTN Index = 0; Index < Count; Index++) {
    Numbers[Index] = Cached.OptionNumber(Index);
  }
  for (UINTN Index = 0; Index < Count; Index++) {
    BootOptionEntry Entry;
    if (EFI_ERROR(LoadBootOptionByNumber(Numbers[Index], &Entry))) {
      continue;  // a listed option that cannot be read is skipped
    }
    Visit(&Entry);
    // Exit data of a returned boot is the caller's to release.
    FreePoolAndClear(&Entry.ExitData);
    FreeBootOptionEntry(&Entry);
  }
}

VOID ClearScreenAndBoot(BootOptionEntry *Entry) {
  // A headless system may run without a console.
  if (gST->ConOut != NULL) {
    gST->ConOut->ClearScreen(gST->ConOut);
  }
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
  EFI_HANDLE Handle = FindOptionBlockIoHandle(Entry);
  EFI_BLOCK_IO_PROTOCOL *BlockIo;
  if (Handle == NULL || EFI_ERROR(gBS->HandleProtocol(Handle, &gEfiBlockIoProtocolGuid, (VOID **)&BlockIo)) ||
      BlockIo->Media == NULL || BlockIo->Media->RemovableMedia) {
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

}  // namespace

VOID BootFirstNetworkOption() {
  // Setup may have changed the orders during this boot.
  if (!LoadVendorBootVariables(TRUE)) {
    return;
  }
  // Each order is looked at after the boots of the one before; a boot that
  // returned may have reloaded the cache.
  ForEachOption(CachedUefiBootOrder(), BootIfNetwork);
  if (LoadVendorBootVariables(FALSE)) {
    ForEachOption(CachedLegacyBootOrder(), BootIfLegacyNetwork);
  }
}

VOID BootFirstFixedDiskOption() {
  if (!LoadVendorBootVariables(TRUE)) {
    return;
  }
  ForEachOption(CachedUefiBootOrder(), BootIfFixedDisk);
  if (LoadVendorBootVariables(FALSE)) {
    ForEachOption(CachedLegacyBootOrder(), BootIfLegacyDisk);
  }
}
