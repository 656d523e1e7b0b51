#include "MenuExtensionRecords.h"

#include "CiraMebxStrings.h"
#include "HiiPackages.h"
#include "ImageGuids.h"
#include "MebxRequest.h"
#include "MeState.h"
#include "MemoryAllocationLib.h"
#include "StartupMenuExtension.h"
#include "UefiBootServicesTableLib.h"

namespace {

VOID InstallMenuRecord(EFI_GUID *Protocol, EFI_STRING_ID StringId, STARTUP_MENU_EXTENSION_CALLBACK Callback) {
  auto *Record = static_cast<StartupMenuExtension *>(AllocateZeroPool(sizeof(StartupMenuExtension)));
  if (Record == NULL) {
    return;
  }
  Record->StringId = StringId;
  // Penlow looks the text up in the package list registered under this GUID;
  // the GUID lives as long as the image.
  Record->PackageListGuid = &gTarvikCallerGuid;
  Record->ExtensionCallback = Callback;
  Record->ExitMenu = 1;
  EFI_HANDLE Handle = NULL;
  if (EFI_ERROR(gBS->InstallMultipleProtocolInterfaces(&Handle, Protocol, Record, NULL))) {
    FreePool(Record);  // nothing refers to it
  }
}

}  // namespace

VOID InstallCiraMenuRecord() { InstallMenuRecord(&gStartupMenuExtensionF4Guid, STR_START_INTEL_CIRA, RequestCira); }

VOID InstallMebxMenuRecord() { InstallMenuRecord(&gStartupMenuExtensionF6Guid, STR_ME_SETUP, RequestMebx); }

VOID EFIAPI RequestCira() { UpdateMePolicyFlags(ME_POLICY_FLAG_MEBX_GRANTED, ME_POLICY_FLAG_CIRA_REQUEST); }

VOID EFIAPI RequestMebx() {
  UpdateMePolicyFlags(ME_POLICY_FLAG_MEBX_GRANTED | ME_POLICY_FLAG_CIRA_REQUEST, 0);
  LaunchMebxWhenReady();
}
