#include "ProviderString.h"

#include "Protocol/StringProviderProtocol.h"
#include "UefiBootServicesTableLib.h"

namespace {

// Kept once found. The provider may be installed after Penlow started, so a
// failed lookup is not remembered.
constinit StringProviderProtocol *gStringProvider = NULL;

}  // namespace

EFI_STRING GetProviderString(UINT32 Index) {
  if (gStringProvider == NULL) {
    StringProviderProtocol *Provider = NULL;
    if (EFI_ERROR(gBS->LocateProtocol(&gStringProviderProtocolGuid, NULL, (VOID **)&Provider)) ||
        Provider == NULL) {
      return NULL;
    }
    gStringProvider = Provider;
  }
  if (Index >= STRING_PROVIDER_INDEX_LIMIT || gStringProvider->GetStringReference == NULL) {
    return NULL;
  }
  EFI_HII_HANDLE HiiHandle = NULL;
  EFI_STRING_ID StringId = 0;
  if (EFI_ERROR(gStringProvider->GetStringReference(Index, &HiiHandle, &StringId))) {
    return NULL;
  }
  return GetStringWithFallback(HiiHandle, StringId);
}

VOID ResetStringProviderCache() { gStringProvider = NULL; }
