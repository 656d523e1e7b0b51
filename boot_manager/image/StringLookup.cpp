#include "image/StringLookup.h"

EFI_STRING GetStringWithFallback(EFI_HII_HANDLE HiiHandle, EFI_STRING_ID StringId) {
  EFI_STRING Text = HiiGetString(HiiHandle, StringId, NULL);
  if (Text != NULL) {
    return Text;
  }
  return HiiGetString(HiiHandle, StringId, "en-US");
}

EFI_STRING GetPackageString(const EFI_GUID *PackageListGuid, EFI_STRING_ID StringId) {
  // The first list under the GUID is the one asked for; the search stops
  // there instead of exporting every list to collect all handles first.
  EFI_HII_HANDLE First = HiiFindPackageList(PackageListGuid);
  return First == NULL ? NULL : GetStringWithFallback(First, StringId);
}
