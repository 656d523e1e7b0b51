#include "LoadOptions.h"
#include "NetworkOption.h"
#include "PoolPtr.h"
#include "SelectionDispatch.h"
#include "UefiLib.h"
#include "VendorVariables.h"

namespace {

BOOLEAN NetworkBootSwitchedOn() {
  PoolPtr<UINT8> Data;
  UINTN Size = 0;
  if (EFI_ERROR(GetVariable2(OQ_BOOT_OPTIONS_VARIABLE_NAME, &gOqVariableGuid, Data.voidOut(), &Size)) || !Data ||
      Size <= offsetof(VendorBootOptions, NetworkBoot)) {
    return FALSE;
  }
  return Data[offsetof(VendorBootOptions, NetworkBoot)] == VENDOR_NETWORK_BOOT_ENABLED;
}

}  // namespace

BOOLEAN IsNetworkBootAvailable() {
  if (!NetworkBootSwitchedOn()) {
    return FALSE;
  }
  UINTN Count = 0;
  BootOptionEntry *Options = GetBootOptionEntries(&Count);
  if (Options == NULL) {
    return FALSE;
  }
  BOOLEAN Available = FALSE;
  for (UINTN Index = 0; Index < Count && !Available; Index++) {
    Available = IsLegacyNetworkOption(&Options[Index]) || IsNetworkOption(&Options[Index]);
  }
  FreeBootOptionEntries(Options, Count);
  return Available;
}
