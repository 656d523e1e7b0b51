/*
 * Registers the platform's string package with the HII database on the first lookup and keeps the
 * handle in gTexts for later ones. A refused registration leaves gTexts NULL, so the next lookup
 * tries again; RemovePlatformTexts returns to that same state.
 */
#include "PlatformTextLookup.h"

#include "HiiLib.h"
#include "PlatformTexts.h"
#include "image/StringLookup.h"

namespace {

// The package list of the reference platform's texts (a GUID of this project).
constinit EFI_GUID gPlatformTextsGuid = {0x4b1c7e52, 0x93a0, 0x4f61, {0x8d, 0x2e, 0x6a, 0x0f, 0x3c, 0x5b, 0x9d, 0x14}};

constinit EFI_HII_HANDLE gTexts = NULL;

}  // namespace

EFI_HII_HANDLE PlatformTextsHandle() {
  if (gTexts == NULL) {
    gTexts = HiiAddPackages(&gPlatformTextsGuid, NULL, gPlatformTexts, NULL);
  }
  return gTexts;
}

CHAR16 *PlatformText(UINT16 StringId) {
  EFI_HII_HANDLE Handle = PlatformTextsHandle();
  if (Handle == NULL) {
    return NULL;
  }
  return GetStringWithFallback(Handle, StringId);
}

VOID RemovePlatformTexts() {
  if (gTexts != NULL) {
    HiiRemovePackages(gTexts);
    gTexts = NULL;
  }
}
