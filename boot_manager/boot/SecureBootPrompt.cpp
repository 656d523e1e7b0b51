#include "boot/SecureBootPrompt.h"

#include "MemoryAllocationLib.h"
#include "PoolPtr.h"
#include "Protocol/MessageDialogProtocol.h"
#include "Protocol/SimpleTextIn.h"
#include "ProtocolLookup.h"
#include "UefiBootServicesTableLib.h"
#include "UefiLib.h"
#include "boot/DialogBracket.h"

namespace {

// UEFI 2.10, section 3.3: one byte, 1 while Secure Boot is enforced.
constexpr const CHAR16 *kSecureBootName = u"SecureBoot";

constexpr const CHAR16 *kTitle = u"Secure Boot";
constexpr const CHAR16 *kLine1 = u"Selected boot image did not authenticate.";
constexpr const CHAR16 *kLine2 = u"Please press enter to attempt boot to next device.";
constexpr UINTN kLineCount = 2;

BOOLEAN SecureBootEnforced() {
  PoolPtr<UINT8> SecureBoot;
  UINTN Size = 0;
  return !EFI_ERROR(GetEfiGlobalVariable2(kSecureBootName, SecureBoot.voidOut(), &Size)) && Size >= 1 &&
         SecureBoot[0] == 1;
}

}  // namespace

VOID ShowSecureBootViolation() {
  if (!SecureBootEnforced()) {
    return;
  }
  auto *Dialog = LocateInterface<MessageDialogProtocol>(&gMessageDialogProtocolGuid);
  if (Dialog == NULL) {
    return;
  }
  // The dialog takes a NULL-terminated array: room for the lines and the NULL.
  PoolPtr<CHAR16 *> Lines(static_cast<CHAR16 **>(AllocateZeroPool((kLineCount + 1) * sizeof(CHAR16 *))));
  if (!Lines) {
    return;
  }
  Lines[0] = const_cast<CHAR16 *>(kLine1);
  Lines[1] = const_cast<CHAR16 *>(kLine2);
  EFI_INPUT_KEY Enter = {SCAN_NULL, CHAR_CARRIAGE_RETURN};
  EFI_INPUT_KEY Pressed = {SCAN_NULL, 0};
  BeginDialog();
  Dialog->ShowDialog(const_cast<CHAR16 *>(kTitle), Lines.get(), kLineCount, &Enter, 1, FALSE, NULL, &Pressed, TRUE);
  EndDialog();
}
