#include "image/StringLookup.h"

#include "MemoryAllocationLib.h"

EFI_STRING GetStringWithFallback(EFI_HII_HANDLE HiiHandle, EFI_STRING_ID StringId) {
  EFI_STRING Text = HiiGetString(HiiHandle, StringId, NULL);
  if (Text != NULL) {
    return Text;
  }
  return HiiGetString(HiiHandle, StringId, "en-US");
}

EFI_STRING GetPackageString(const EFI_GUID *PackageListGuid, EFI_STRING_ID StringId) {
  if (PackageListGuid == NULL) {
    return NULL;
  }
  EFI_HII_HANDLE *Handles = HiiGetHiiHandles(PackageListGuid);
  if (Handles == NULL) {
    return NULL;
  }
  EFI_HII_HANDLE First = Handles[0];
  FreePool(Handles);
  if (First == NULL) {
    return NULL;
  }
  return GetStringWithFallback(First, StringId);
}
