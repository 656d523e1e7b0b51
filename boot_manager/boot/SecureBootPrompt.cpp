/*
 * Reads the SecureBoot variable afresh at each call and, only if it is set, hands a two-line
 * message to the shared Enter dialog.
 */
#include "boot/SecureBootPrompt.h"

#include "PoolPtr.h"
#include "UefiLib.h"
#include "boot/DialogBracket.h"

namespace {

// UEFI 2.10, section 3.3: one byte, 1 while Secure Boot is enforced.
constexpr const CHAR16 *kSecureBootName = u"SecureBoot";

constexpr const CHAR16 *kTitle = u"Secure Boot";
constexpr const CHAR16 *kLine1 = u"Selected boot image did not authenticate.";
constexpr const CHAR16 *kLine2 = u"Please press enter to attempt boot to next device.";

BOOLEAN SecureBootEnforced() {
  PoolPtr<UINT8> SecureBoot;
  UINTN Size = 0;
  // The size test has to come before the byte is read; a failed read counts as not enforced.
  return !EFI_ERROR(GetEfiGlobalVariable2(kSecureBootName, SecureBoot.voidOut(), &Size)) && Size >= 1 &&
         SecureBoot[0] == 1;
}

}  // namespace

VOID ShowSecureBootViolation() {
  if (!SecureBootEnforced()) {
    return;
  }
  CHAR16 *Lines[] = {const_cast<CHAR16 *>(kLine1), const_cast<CHAR16 *>(kLine2), NULL};
  // The closing NULL is not counted, so three entries give 2.
  ShowEnterDialog(kTitle, Lines, ARRAY_SIZE(Lines) - 1, TRUE);
}
