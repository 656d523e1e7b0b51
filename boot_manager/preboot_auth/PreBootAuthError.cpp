// The dialogs that tell the user the pre-boot authentication did not happen:
// the application reported an error, or it cannot be found. Either way the
// user presses Enter and the boot goes on without authentication.
#include "MemoryAllocationLib.h"
#include "PoolPtr.h"
#include "PreBootAuthStrings.h"
#include "Protocol/MessageDialogProtocol.h"
#include "Protocol/PreBootAuthLauncherProtocol.h"
#include "Protocol/SimpleTextIn.h"
#include "ProtocolLookup.h"
#include "UefiBootServicesTableLib.h"
#include "image/CallerId.h"
#include "image/StringLookup.h"
#include "preboot_auth/PreBootAuth.h"

namespace {

constexpr EFI_STRING_ID kErrorForm[] = {STR_PBA_ERROR_REPORTED, STR_PBA_CONTACT_SUPPORT, STR_PBA_EMPTY_LINE,
                                        STR_PBA_PRESS_ENTER};
constexpr EFI_STRING_ID kMissingForm[] = {STR_PBA_NOT_FOUND, STR_PBA_EMPTY_LINE, STR_PBA_PRESS_ENTER};
constexpr UINTN kMaxLines = 4;
static_assert(ARRAY_SIZE(kErrorForm) <= kMaxLines && ARRAY_SIZE(kMissingForm) <= kMaxLines);

// The fetched texts of a form, released together.
struct DialogLines {
  PoolPtr<CHAR16 *> Lines;  // kMaxLines + 1 pointers, the unused ones NULL
  UINTN Count = 0;
  ~DialogLines() {
    for (UINTN Index = 0; Lines && Index < Count; Index++) {
      FreePool(Lines[Index]);
    }
  }
};

}  // namespace

VOID ShowPreBootAuthError(EFI_STATUS Code) {
  // The package is registered under the image's own caller identifier.
  // Another package list may carry the same GUID, so the texts are read
  // through the handle this registration gives, not looked up by GUID.
  const EFI_GUID *PackageList = BootManagerCallerId();
  EFI_HII_HANDLE Package = PackageList == NULL ? NULL : HiiAddPackages(PackageList, NULL, gPreBootAuthStrings, NULL);

  auto *Dialog = LocateInterface<MessageDialogProtocol>(&gMessageDialogProtocolGuid);
  if (Dialog == NULL) {
    return;
  }

  const EFI_STRING_ID *Form = kMissingForm;
  UINTN FormLength = ARRAY_SIZE(kMissingForm);
  if (Code == PRE_BOOT_AUTH_RESULT_ERROR) {
    Form = kErrorForm;
    FormLength = ARRAY_SIZE(kErrorForm);
  }
  DialogLines Text;
  Text.Lines.reset(static_cast<CHAR16 **>(AllocateZeroPool((kMaxLines + 1) * sizeof(CHAR16 *))));
  if (!Text.Lines) {
    return;
  }
  for (UINTN Index = 0; Index < FormLength && Text.Count < kMaxLines; Index++) {
    CHAR16 *Line = Package == NULL ? NULL : GetStringWithFallback(Package, Form[Index]);
    if (Line != NULL) {
      Text.Lines[Text.Count++] = Line;
    }
  }

  CHAR16 Title[] = u"";
  EFI_INPUT_KEY Enter = {SCAN_NULL, CHAR_CARRIAGE_RETURN};
  EFI_INPUT_KEY Pressed = {SCAN_NULL, 0};
  Dialog->ShowDialog(Title, Text.Lines.get(), Text.Count, &Enter, 1, FALSE, NULL, &Pressed, TRUE);
}
