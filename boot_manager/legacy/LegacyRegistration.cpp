// The legacy operations each image registers with its copy of the library.
#include "legacy/LegacyBoot.h"
#include "legacy/LegacyOptions.h"

constinit LEGACY_BOOT_OPERATION LegacyBootHook = NULL;
constinit LEGACY_REFRESH_OPERATION LegacyRefreshHook = NULL;

VOID RegisterLegacyBootOperations() {
  LegacyRefreshHook = RefreshLegacyBootOptions;
  LegacyBootHook = BootLegacyOption;
}
