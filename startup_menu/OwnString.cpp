/*
 * Yields menu texts only between StartupMenuStart registering the package list and
 * StartupMenuTeardown removing it.
 */
#include "OwnString.h"

#include "StartupMenuState.h"
#include "image/StringLookup.h"

CHAR16 *GetOwnString(EFI_STRING_ID StringId) {
  return gStartupMenu.HiiHandle == NULL ? NULL : GetStringWithFallback(gStartupMenu.HiiHandle, StringId);
}
