// Texts that the platform keeps for Penlow and hands out by index through
// StringProviderProtocol: the language entry and the language names.
#pragma once

#include "Uefi.h"
#include "image/StringLookup.h"

// The text with that index, in the platform language or en-US, as a pool
// text; NULL when the provider is missing, the index is
// STRING_PROVIDER_INDEX_LIMIT or more, or the provider has no text.
EFI_STRING GetProviderString(UINT32 Index);

// Forgets a located provider. Each run starts without one, which matters
// only where several runs share the module's globals (host tests).
VOID ResetStringProviderCache();
