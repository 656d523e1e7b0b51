// Secure Boot switched off for a USB-redirection boot and on again after it,
// as a cycle over boots kept in "RestoreBootSettings": the boot that finds a
// redirection request with Secure Boot on switches it off, marks the restore
// and resets; the boots that follow run without Secure Boot while the
// request lasts; the first boot that finds the request gone (or Secure Boot
// enforced) switches it on, deletes the mark and resets again. The switch
// takes effect at a cold reset.
//
// A reset follows only when the write that makes the next boot differ has
// taken: on a store that refuses it (locked, full, authenticated) every boot
// would find the same state and reset again, and the machine would never
// boot. Then the settings stay as they were and the boot goes on.
#include "MeState.h"
#include "PlatformVariables.h"
#include "RemoteBoot.h"
#include "UefiRuntimeServicesTableLib.h"

namespace {

constexpr UINT8 kSecureBootOff = 0;
constexpr UINT8 kSecureBootOn = 1;
constexpr UINT8 kRestoreMarked = 1;

EFI_STATUS WriteSecureBootEnable(UINT32 Attributes, UINTN Size, UINT8 Value) {
  return gRT->SetVariable(const_cast<CHAR16 *>(SECURE_BOOT_ENABLE_VARIABLE_NAME), &gSecureBootEnableVariableGuid,
                          Attributes, Size, &Value);
}

EFI_STATUS WriteRestoreMark() {
  UINT8 Value = kRestoreMarked;
  return gRT->SetVariable(const_cast<CHAR16 *>(RESTORE_BOOT_SETTINGS_VARIABLE_NAME), &gRestoreBootSettingsVariableGuid,
                          RESTORE_BOOT_SETTINGS_ATTRIBUTES, sizeof(Value), &Value);
}

EFI_STATUS DeleteRestoreMark() {
  return gRT->SetVariable(const_cast<CHAR16 *>(RESTORE_BOOT_SETTINGS_VARIABLE_NAME), &gRestoreBootSettingsVariableGuid,
                          0, 0, NULL);
}

EFI_STATUS ResetForNewSettings() {
  gRT->ResetSystem(EfiResetCold, EFI_SUCCESS, 0, NULL);
  // A reset that comes back: the settings are stored and take effect at the
  // next boot, so this boot goes on as it began instead of hanging a machine
  // that nobody may be there to switch off.
  return EFI_DEVICE_ERROR;
}

EFI_STATUS SwitchSecureBootOn(UINT32 Attributes, UINTN Size) {
  EFI_STATUS Status = WriteSecureBootEnable(Attributes, Size, kSecureBootOn);
  if (EFI_ERROR(Status)) {
    return Status;  // still off, still marked: the next boot tries again
  }
  // A mark that cannot be deleted is harmless to the next boot, which finds
  // Secure Boot on and changes nothing.
  DeleteRestoreMark();
  return ResetForNewSettings();
}

EFI_STATUS SwitchSecureBootOff(UINT32 Attributes) {
  // The mark goes first, so that Secure Boot is never off without the record
  // that switches it on again.
  EFI_STATUS Status = WriteRestoreMark();
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Status = WriteSecureBootEnable(Attributes, sizeof(UINT8), kSecureBootOff);
  if (EFI_ERROR(Status)) {
    // Secure Boot stays on; a mark left behind would switch it on again after
    // the user had switched it off.
    DeleteRestoreMark();
    return Status;
  }
  return ResetForNewSettings();
}

}  // namespace

EFI_STATUS ApplySecureBootOverride() {
  BOOLEAN Enforced = AmtStateQuery(&AmtStateProtocol::SecureBootEnforced);
  BOOLEAN Usbr = AmtStateQuery(&AmtStateProtocol::UsbrBootRequested);

  UINT32 Attributes = 0;
  UINTN Size = sizeof(UINT8);
  UINT8 SecureBoot = 0;
  // Unreadable, or larger than the one byte it is: not ours to change.
  if (EFI_ERROR(gRT->GetVariable(const_cast<CHAR16 *>(SECURE_BOOT_ENABLE_VARIABLE_NAME), &gSecureBootEnableVariableGuid,
                                 &Attributes, &Size, &SecureBoot))) {
    return EFI_SUCCESS;
  }
  UINTN RestoreSize = sizeof(UINT8);
  UINT8 Restore = 0;
  EFI_STATUS RestoreRead = gRT->GetVariable(const_cast<CHAR16 *>(RESTORE_BOOT_SETTINGS_VARIABLE_NAME),
                                            &gRestoreBootSettingsVariableGuid, NULL, &RestoreSize, &Restore);

  if (!EFI_ERROR(RestoreRead) && Restore == kRestoreMarked && SecureBoot == kSecureBootOff && (!Usbr || Enforced)) {
    return SwitchSecureBootOn(Attributes, Size);
  }
  // A mark that is there but cannot be read is not overwritten.
  if (Usbr && SecureBoot == kSecureBootOn && !Enforced && (!EFI_ERROR(RestoreRead) || RestoreRead == EFI_NOT_FOUND)) {
    return SwitchSecureBootOff(Attributes);
  }
  return EFI_SUCCESS;
}
