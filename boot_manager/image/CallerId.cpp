// What each image registers with its copy of the library at start-up.
#include "CallerId.h"
#include "LegacyBoot.h"

namespace {

constinit const EFI_GUID *mCallerId = NULL;

}  // namespace

constinit LEGACY_BOOT_OPERATION LegacyBootHook = NULL;

VOID SetBootManagerCallerId(const EFI_GUID *CallerId) { mCallerId = CallerId; }

const EFI_GUID *BootManagerCallerId() { return mCallerId; }
