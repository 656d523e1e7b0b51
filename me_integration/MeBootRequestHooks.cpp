// The hooks through which the boot manager learns of the engine's requests
// for this boot and has them carried out: a pause, the Startup Menu, a
// remote boot.
#include "BdsHooks.h"

#include "MeBootCaller.h"
#include "PlatformDevicePaths.h"
#include "Protocol/AccessCheckProtocol.h"
#include "SelectionCodes.h"
#include "boot_file/BootFileLocation.h"
#include "enumeration/OptionRefresh.h"
#include "image/FvApplication.h"

namespace {

// The key stays unread: it is the boot manager's to take.
EFI_STATUS WaitForKey() {
  // A headless machine has nothing to wait on, and a pause would never end.
  if (gST->ConIn == NULL) {
    return EFI_UNSUPPORTED;
  }
  UINTN Index = 0;
  EFI_EVENT Event = gST->ConIn->WaitForKey;
  return gBS->WaitForEvent(1, &Event, &Index);
}

// Penlow shows the Startup Menu at once, if the platform's access check
// allows it.
EFI_STATUS ShowStartupMenu() {
  AccessCheckProtocol *Access = NULL;
  EFI_STATUS Status = LocateInterfaceWithStatus(&gAccessCheckProtocolGuid, (VOID **)&Access);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // A check that is not there refuses, as a missing boot access check does.
  if (Access->CheckAccess == NULL) {
    return EFI_UNSUPPORTED;
  }
  Status = Access->CheckAccess();
  if (Status != EFI_SUCCESS) {
    return Status;
  }
  UINT16 Code = SELECTION_CODE_SHOW_MENU;
  EFI_HANDLE Penlow = NULL;
  return LaunchStartupMenu(&Code, &Penlow);
}

// The remote boot finds the engine's storage-redirection device among the
// boot options only once it is connected and the options are refreshed.
// Neither step's failure stops the boot: the other devices may still serve
// the request.
EFI_STATUS CarryOutRemoteBoot(MeBootProtocol *MeBoot) {
  EFI_HANDLE Handle = NULL;
  if (!EFI_ERROR(ConnectDevicePath(AsDevicePath(gMeStorageRedirectionPath), &Handle)) && Handle != NULL) {
    gBS->ConnectController(Handle, NULL, NULL, TRUE);
  }
  RefreshBootOptions();
  if (MeBoot->RemoteBoot == NULL) {
    return EFI_UNSUPPORTED;
  }
  return MeBoot->RemoteBoot();
}

}  // namespace

BOOLEAN EFIAPI MeBootRequestAbsent() {
  MeBootProtocol *MeBoot = NULL;
  if (EFI_ERROR(LocateMeBoot(&MeBoot))) {
    return TRUE;
  }
  return !AskMeBoot(MeBoot, &MeBootProtocol::BootOptionsPresent);
}

VOID EFIAPI IgnoreBdsHook() {}

EFI_STATUS EFIAPI RunMeBootRequests() {
  MeBootProtocol *MeBoot = NULL;
  EFI_STATUS Status = LocateMeBoot(&MeBoot);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // A pause goes before everything else the engine asks for.
  if (AskMeBoot(MeBoot, &MeBootProtocol::PauseRequested)) {
    return WaitForKey();
  }
  if (AskMeBoot(MeBoot, &MeBootProtocol::MenuRequested)) {
    return ShowStartupMenu();
  }
  if (AskMeBoot(MeBoot, &MeBootProtocol::BootOptionsPresent)) {
    return CarryOutRemoteBoot(MeBoot);
  }
  return EFI_SUCCESS;
}

BOOLEAN EFIAPI QueryMenuRequest() {
  MeBootProtocol *MeBoot = LocateInitializedMeBoot();
  return MeBoot != NULL && AskMeBoot(MeBoot, &MeBootProtocol::MenuRequested);
}
