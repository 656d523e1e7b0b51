// The dialogs that tell the user the pre-boot authentication did not happen:
// the application reported an error, or it cannot be found. Either way the
// user presses Enter and the boot goes on without authentication.
#include "HiiLib.h"
#include "MemoryAllocationLib.h"
#include "PreBootAuthStrings.h"
#include "Protocol/PreBootAuthLauncherProtocol.h"
#include "boot/DialogBracket.h"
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
  CHAR16 *Lines[kMaxLines + 1] = {};  // NULL-terminated, as the dialog takes them
  UINTN Count = 0;
  ~DialogLines() {
    for (UINTN Index = 0; Index < Count; Index++) {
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

  const EFI_STRING_ID *Form = kMissingForm;
  UINTN FormLength = ARRAY_SIZE(kMissingForm);
  if (Code == PRE_BOOT_AUTH_RESULT_ERROR) {
    Form = kErrorForm;
    FormLength = ARRAY_SIZE(kErrorForm);
  }
  DialogLines Text;
  for (UINTN Index = 0; Index < FormLength && Text.Count < kMaxLines; Index++) {
    CHAR16 *Line = Package == NULL ? NULL : GetStringWithFallback(Package, Form[Index]);
    if (Line != NULL) {
      Text.Lines[Text.Count++] = Line;
    }
  }

  ShowEnterDialog(u"", Text.Lines, Text.Count, FALSE);
}
