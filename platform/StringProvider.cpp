// StringProviderProtocol: the platform's localized texts by index. The texts
// live in the platform's own HII package list, so the caller fetches them in
// the platform language like any other HII string.
#include "PlatformProtocols.h"
#include "PlatformTextLookup.h"
#include "PlatformTexts.h"
#include "Protocol/StringProviderProtocol.h"

namespace {

EFI_STATUS EFIAPI GetStringReference(UINT32 Index, EFI_HII_HANDLE *HiiHandle, EFI_STRING_ID *StringId) {
  if (HiiHandle == NULL || StringId == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_STRING_ID Id;
  if (Index == STRING_PROVIDER_LANGUAGE_ENTRY) {
    Id = STR_LANGUAGE_ENTRY;
  } else if (Index >= STRING_PROVIDER_FIRST_LANGUAGE && Index <= STRING_PROVIDER_LAST_LANGUAGE) {
    Id = (EFI_STRING_ID)(STR_LANGUAGE_NAME_0 + (Index - STRING_PROVIDER_FIRST_LANGUAGE));
  } else if (Index == STRING_PROVIDER_FIFTEENTH_LANGUAGE) {
    Id = STR_LANGUAGE_NAME_14;
  } else {
    return EFI_NOT_FOUND;
  }
  *HiiHandle = PlatformTextsHandle();
  *StringId = Id;
  return EFI_SUCCESS;
}

constinit StringProviderProtocol gStringProvider = {GetStringReference};

}  // namespace

EFI_STATUS InstallStringProvider() {
  if (PlatformTextsHandle() == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }
  return InstallOnNewHandle(&gStringProviderProtocolGuid, &gStringProvider);
}
