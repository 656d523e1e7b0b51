// MeBootProtocol's table and the state queries it answers itself.
#include "MeBootServices.h"
#include "MeState.h"
#include "RemoteBoot.h"
#include "UefiBootServicesTableLib.h"

namespace {

// Callers inside Tarvik pass their image handle and system table; neither
// is needed.
EFI_STATUS EFIAPI Initialize(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  EnsureMeState();
  return EFI_SUCCESS;
}

// Reads the record as fetched so far and fetches nothing itself. Before the
// first fetch there is no record, and no record is no boot request.
BOOLEAN EFIAPI BootOptionsPresent() {
  return gMe.BootOptions != NULL && gMe.BootOptions->SubCommand == ASF_RETURN_BOOT_OPTIONS;
}

template <AMT_STATE_QUERY AmtStateProtocol::*Query> BOOLEAN EFIAPI StateQuery() {
  EnsureMeState();
  return AmtStateQuery(Query);
}

BOOLEAN EFIAPI SolEnabled() {
  EnsureMeState();
  return SolEnabledTest();
}

// The interface callers locate: fifteen 8-byte function pointers in the
// protocol's order, no This pointer. It lives as long as the image.
constinit MeBootProtocol gMeBootTable = {
    .Initialize = Initialize,
    .GetData = GetData,
    .Control = Control,
    .BootOptionsPresent = BootOptionsPresent,
    .UsbrBootRequested = StateQuery<&AmtStateProtocol::UsbrBootRequested>,
    .MenuRequested = StateQuery<&AmtStateProtocol::MenuRequested>,
    .PauseRequested = StateQuery<&AmtStateProtocol::PauseRequested>,
    .HotkeysSuppressed = StateQuery<&AmtStateProtocol::HotkeysSuppressed>,
    .StateQuery9 = StateQuery<&AmtStateProtocol::StateQuery9>,
    .KeyboardLockRequested = StateQuery<&AmtStateProtocol::KeyboardLockRequested>,
    .SolEnabled = SolEnabled,
    .RemoteBoot = RemoteBoot,
    .GetPromptString = GetPromptString,
    .HandleHotkey = HandleHotkey,
    .GetHotkeyList = GetHotkeyList,
};
static_assert(sizeof(VOID *) == 8 && sizeof(gMeBootTable) == 15 * 8);

}  // namespace

EFI_STATUS InstallMeBootProtocol(EFI_HANDLE ImageHandle) {
  EFI_HANDLE Handle = ImageHandle;
  return gBS->InstallMultipleProtocolInterfaces(&Handle, &gMeBootProtocolGuid, &gMeBootTable, NULL);
}
