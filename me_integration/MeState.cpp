#include "MeState.h"

#include "FixedVariable.h"
#include "Protocol/MeMessageProtocol.h"
#include "ProtocolLookup.h"
#include "RemoteBoot.h"

namespace {

// GetMeMode's answer is preset to this, so a call that writes nothing does
// not read as normal operation.
constexpr UINT32 kMeModeUnknown = 3;

}  // namespace

constinit MeModuleState gMe = kMeStartState;

VOID EnsureMeState() {
  if (gMe.AmtState == NULL) {
    gMe.AmtState = LocateInterface<AmtStateProtocol>(&gAmtStateProtocolGuid);
  }
  // Without the state protocol the record is never fetched: a boot request
  // would be carried out without the engine's state that goes with it.
  if (gMe.BootOptions != NULL || gMe.AmtState == NULL) {
    return;
  }
  auto *Asf = LocateInterface<AsfBootOptionsProtocol>(&gAsfBootOptionsProtocolGuid);
  if (Asf == NULL || Asf->GetBootOptions == NULL) {
    return;
  }
  AsfBootOptions *Record = NULL;
  // A success without a record is no record: try again at the next call.
  if (EFI_ERROR(Asf->GetBootOptions(Asf, &Record)) || Record == NULL) {
    return;
  }
  gMe.BootOptions = Record;
  ApplySecureBootOverride();
}

BOOLEAN AmtStateQuery(AMT_STATE_QUERY AmtStateProtocol::*Query) {
  if (gMe.AmtState == NULL || gMe.AmtState->*Query == NULL) {
    return FALSE;
  }
  // The answer counts, not the status: a query that fails leaves the preset.
  BOOLEAN Result = FALSE;
  (gMe.AmtState->*Query)(gMe.AmtState, &Result);
  return Result != FALSE;
}

BOOLEAN MeReady() {
  auto *Me = LocateInterface<MeMessageProtocol>(&gMeMessageProtocolGuid);
  if (Me == NULL || Me->GetMeMode == NULL) {
    return FALSE;
  }
  UINT32 Mode = kMeModeUnknown;
  Me->GetMeMode(&Mode);
  if (gMe.MeAvailability == ME_AVAILABILITY_NONE) {
    return FALSE;
  }
  return Mode == ME_MODE_NORMAL;
}

BOOLEAN SolEnabledTest() {
  BOOLEAN Requested = AmtStateQuery(&AmtStateProtocol::SolRequested);
  MeBiosExtensionSetup Setup;
  if (EFI_ERROR(ReadFixedSizeVariable(ME_BIOS_EXTENSION_SETUP_VARIABLE_NAME, &gMeBiosExtensionSetupGuid, &Setup,
                                      sizeof(Setup)))) {
    return Requested;
  }
  return Requested && (Setup.SolFlags & ME_BIOS_EXTENSION_SOL_ENABLE) != 0;
}
