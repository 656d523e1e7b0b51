// The reference platform's management-engine driver, MeEngine: the
// engine's protocols that have code behind them -- AmtStateProtocol,
// AsfBootOptionsProtocol and MeMessageProtocol -- answering what the
// scenario set, and every message the engine is sent written to the trace.
//
// It is a boot-service driver, not part of the boot application, because
// Tarvik keeps AmtStateProtocol's interface and the AsfBootOptions record
// for the whole boot: the boot application is unloaded when it returns to
// the firmware, and what Tarvik calls after that must still be there.
#include "BaseMemoryLib.h"
#include "ImageEntry.h"
#include "MeEngineSettings.h"
#include "Protocol/AmtStateProtocol.h"
#include "Protocol/LoadedImage.h"
#include "Protocol/MeMessageProtocol.h"
#include "Scenario.h"
#include "Trace.h"
#include "UefiBootServicesTableLib.h"

namespace {

// Longer messages are traced cut to this many bytes (with their length).
constexpr UINTN kTracedMessageBytes = 256;

constinit MeEngineSettings mSettings = {};
constinit AsfBootOptions mRecord = {};

template <AmtQuery Query> EFI_STATUS EFIAPI Answer(AmtStateProtocol *This, BOOLEAN *Result) {
  if (Result == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  *Result = mSettings.Answers[(UINTN)Query];
  return EFI_SUCCESS;
}

constinit AmtStateProtocol mAmtState = {
    .Reserved0 = {NULL, NULL},
    .UsbrBootRequested = Answer<AmtQuery::UsbrBootRequested>,
    .Reserved3 = NULL,
    .SecureBootEnforced = Answer<AmtQuery::SecureBootEnforced>,
    .Reserved5 = NULL,
    .MenuRequested = Answer<AmtQuery::MenuRequested>,
    .PauseRequested = Answer<AmtQuery::PauseRequested>,
    .HotkeysSuppressed = Answer<AmtQuery::HotkeysSuppressed>,
    .StateQuery9 = Answer<AmtQuery::StateQuery9>,
    .KeyboardLockRequested = Answer<AmtQuery::KeyboardLockRequested>,
    .Reserved11 = NULL,
    .SolRequested = Answer<AmtQuery::SolRequested>,
};

EFI_STATUS EFIAPI GetBootOptions(AsfBootOptionsProtocol *This, AsfBootOptions **Record) {
  if (Record == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  *Record = &mRecord;
  return EFI_SUCCESS;
}

constinit AsfBootOptionsProtocol mAsfBootOptions = {.Reserved0 = {NULL, NULL, NULL}, .GetBootOptions = GetBootOptions};

EFI_STATUS EFIAPI SendMessage(UINT32 Reserved, VOID *Message, UINT32 Length, UINT8 Route1, UINT8 Route2) {
  if (Message == NULL && Length != 0) {
    return EFI_INVALID_PARAMETER;
  }
  TraceLine Line("me-message");
  Line.Number("reserved", Reserved);
  Line.Number("length", Length);
  Line.Bytes("bytes", Message, Length < kTracedMessageBytes ? Length : kTracedMessageBytes);
  Line.Number("route1", Route1);
  Line.Number("route2", Route2);
  Line.Emit();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GetMeStatus(UINT32 *Status) {
  if (Status == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  *Status = mSettings.Status;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GetMeMode(UINT32 *Mode) {
  if (Mode == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  *Mode = mSettings.Mode;
  return EFI_SUCCESS;
}

constinit MeMessageProtocol mMeMessage = {
    .Reserved0 = {NULL, NULL},
    .SendMessage = SendMessage,
    .Reserved3 = {NULL, NULL, NULL, NULL},
    .GetMeStatus = GetMeStatus,
    .GetMeMode = GetMeMode,
};

EFI_STATUS Install(EFI_GUID *Guid, VOID *Interface) {
  EFI_HANDLE Handle = NULL;
  return gBS->InstallProtocolInterface(&Handle, Guid, EFI_NATIVE_INTERFACE, Interface);
}

EFI_STATUS EFIAPI MeEngineEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  EFI_LOADED_IMAGE_PROTOCOL *Self = NULL;
  EFI_STATUS Status = gBS->HandleProtocol(ImageHandle, &gEfiLoadedImageProtocolGuid, (VOID **)&Self);
  TraceLine Line("me-engine");
  // Only the platform starts the engine, with its settings; a start without
  // them (or with a record of another build) installs nothing.
  if (EFI_ERROR(Status) || Self->LoadOptions == NULL || Self->LoadOptionsSize != sizeof(MeEngineSettings) ||
      static_cast<const MeEngineSettings *>(Self->LoadOptions)->Size != sizeof(MeEngineSettings)) {
    Line.Status("status", EFI_INVALID_PARAMETER);
    Line.Emit();
    return EFI_INVALID_PARAMETER;
  }
  CopyMem(&mSettings, Self->LoadOptions, sizeof(mSettings));
  CopyMem(&mRecord, mSettings.BootOptions, sizeof(mRecord));
  if (mSettings.AmtState) {
    Line.Status("AmtState", Install(&gAmtStateProtocolGuid, &mAmtState));
  }
  if (mSettings.AsfBootOptions) {
    Line.Status("AsfBootOptions", Install(&gAsfBootOptionsProtocolGuid, &mAsfBootOptions));
  }
  if (mSettings.MeMessage) {
    Line.Status("MeMessage", Install(&gMeMessageProtocolGuid, &mMeMessage));
  }
  for (UINTN Query = 0; Query < (UINTN)AmtQuery::Count; Query++) {
    if (mSettings.Answers[Query]) {
      Line.Ascii("true", AmtQueryName((AmtQuery)Query));
    }
  }
  Line.Bytes("boot-options", &mRecord, sizeof(mRecord));
  Line.Hex("me-mode", mSettings.Mode);
  Line.Hex("me-status", mSettings.Status);
  Line.Emit();
  // The driver stays loaded whatever the installations answered: an
  // interface that did get installed points into it.
  return EFI_SUCCESS;
}

}  // namespace

OQ_IMAGE_ENTRY(NULL, MeEngineEntry)
