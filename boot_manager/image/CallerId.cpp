// The caller identifier each image registers with its copy of the library at
// start-up.
#include "image/CallerId.h"

namespace {

constinit const EFI_GUID *mCallerId = NULL;

}  // namespace

VOID SetBootManagerCallerId(const EFI_GUID *CallerId) { mCallerId = CallerId; }

const EFI_GUID *BootManagerCallerId() { return mCallerId; }
