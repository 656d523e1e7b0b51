#include "Hotkeys.h"

#include "MeBootCaller.h"
#include "MeState.h"
#include "MemoryAllocationLib.h"
#include "PoolPtr.h"
#include "Protocol/AsfBootOptionsProtocol.h"
#include "Protocol/MeBootProtocol.h"
#include "ProtocolLookup.h"
#include "ProtocolWatch.h"

namespace {

// Asks the ASF protocol itself, not Tarvik's cached record: the engine may
// have set a boot request since.
BOOLEAN EngineBootRequestPending() {
  auto *Asf = LocateInterface<AsfBootOptionsProtocol>(&gAsfBootOptionsProtocolGuid);
  if (Asf == NULL || Asf->GetBootOptions == NULL) {
    return FALSE;
  }
  AsfBootOptions *Record = NULL;
  return !EFI_ERROR(Asf->GetBootOptions(Asf, &Record)) && Record != NULL &&
         Record->SubCommand == ASF_RETURN_BOOT_OPTIONS;
}

VOID RegisterHotkeysOn(EFI_HANDLE Handle, const EFI_KEY_DATA *Keys, UINTN Count) {
  auto *Keyboard = HandleInterface<EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL>(Handle, &gEfiSimpleTextInputExProtocolGuid);
  if (Keyboard == NULL) {
    return;
  }
  for (UINTN Index = 0; Index < Count; Index++) {
    VOID *NotifyHandle = NULL;
    // A keyboard that refuses one key still gets the next.
    Keyboard->RegisterKeyNotify(Keyboard, const_cast<EFI_KEY_DATA *>(&Keys[Index]), HotkeyNotify, &NotifyHandle);
  }
}

BOOLEAN Listed(EFI_HANDLE Handle, const EFI_HANDLE *Handles, UINTN Count) {
  for (UINTN Index = 0; Index < Count; Index++) {
    if (Handles[Index] == Handle) {
      return TRUE;
    }
  }
  return FALSE;
}

VOID EFIAPI RegisterHotkeysOnNewDevices(EFI_EVENT Event, VOID *Context) {
  // A pending boot request of the engine goes ahead without hotkeys.
  if (EngineBootRequestPending()) {
    return;
  }
  auto *MeBoot = LocateInterface<MeBootProtocol>(&gMeBootProtocolGuid);
  if (MeBoot == NULL || MeBoot->GetHotkeyList == NULL) {
    return;
  }
  PoolPtr<EFI_KEY_DATA> Keys;
  UINTN Count = 0;
  if (EFI_ERROR(MeBoot->GetHotkeyList(&Count, Keys.out())) || !Keys) {
    return;
  }
  // The registration hands out the keyboards installed after it; those
  // that were there before it come from their protocol, once. Firmware
  // that hands out the earlier ones through the registration as well finds
  // them in this list and does not register them twice.
  PoolPtr<EFI_HANDLE> Present;
  UINTN PresentCount = 0;
  if (!gMe.PresentKeyboardsHandled) {
    EFI_STATUS Status = LocateHandlesByProtocol(&gEfiSimpleTextInputExProtocolGuid, &PresentCount, Present.out());
    if (!EFI_ERROR(Status)) {
      for (UINTN Index = 0; Index < PresentCount; Index++) {
        RegisterHotkeysOn(Present[Index], Keys.get(), Count);
      }
    }
    if (!EFI_ERROR(Status) || Status == EFI_NOT_FOUND) {
      gMe.PresentKeyboardsHandled = TRUE;
    }
  }
  // One new keyboard at a time, as the registration hands them out.
  for (;;) {
    EFI_HANDLE Handle = NULL;
    UINTN Size = sizeof(Handle);
    if (EFI_ERROR(gBS->LocateHandle(ByRegisterNotify, NULL, gMe.KeyboardRegistration, &Size, &Handle))) {
      break;
    }
    if (!Listed(Handle, Present.get(), Present ? PresentCount : 0)) {
      RegisterHotkeysOn(Handle, Keys.get(), Count);
    }
  }
}

}  // namespace

EFI_EVENT EFIAPI RegisterMeHotkeys() {
  EFI_EVENT Event = NULL;
  if (EFI_ERROR(WatchProtocolInstallations(&gEfiSimpleTextInputExProtocolGuid, RegisterHotkeysOnNewDevices,
                                           &gMe.KeyboardRegistration, &Event))) {
    return NULL;
  }
  // The keyboards already present are handled now.
  gBS->SignalEvent(Event);
  return Event;
}

EFI_STATUS EFIAPI HotkeyNotify(EFI_KEY_DATA *KeyData) {
  MeBootProtocol *MeBoot = NULL;
  EFI_STATUS Status = LocateMeBoot(&MeBoot);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (MeBoot->HandleHotkey == NULL) {
    return EFI_NOT_FOUND;
  }
  return MeBoot->HandleHotkey(KeyData);
}
