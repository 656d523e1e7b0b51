// The legacy operations each image registers with its copy of the library.
#include "LegacyBoot.h"
#include "LegacyOptions.h"

constinit LEGACY_REFRESH_OPERATION LegacyRefreshHook = NULL;

VOID RegisterLegacyBootOperations() {
  LegacyRefreshHook = RefreshLegacyBootOptions;
  LegacyBootHook = BootLegacyOption;
}
