// StringProviderProtocol: the platform's localized texts by index. The texts
// live in the platform's own HII package list, so the caller fetches them in
// the platform language like any other HII string.
#include "HiiLib.h"
#include "PlatformProtocols.h"
#include "PlatformTexts.h"
#include "Protocol/StringProviderProtocol.h"

namespace {

// The package list of the reference platform's texts (a GUID of this project).
constinit EFI_GUID gPlatformTextsGuid = {0x4b1c7e52, 0x93a0, 0x4f61, {0x8d, 0x2e, 0x6a, 0x0f, 0x3c, 0x5b, 0x9d, 0x14}};

constinit EFI_HII_HANDLE gTexts = NULL;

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
  *HiiHandle = gTexts;
  *StringId = Id;
  return EFI_SUCCESS;
}

constinit StringProviderProtocol gStringProvider = {GetStringReference};

}  // namespace

VOID RemovePlatformTexts() {
  if (gTexts != NULL) {
    HiiRemovePackages(gTexts);
    gTexts = NULL;
  }
}

EFI_STATUS InstallStringProvider() {
  gTexts = HiiAddPackages(&gPlatformTextsGuid, NULL, gPlatformTexts, NULL);
  if (gTexts == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }
  return InstallOnNewHandle(&gStringProviderProtocolGuid, &gStringProvider);
}
