/*
 * Decides whether network boot can be offered, reading the boot options only when the switch is
 * on.
 */
#include "SelectionDispatch.h"
#include "options/LoadOptions.h"
#include "options/NetworkOption.h"
#include "policy/VendorBootVariables.h"

BOOLEAN IsNetworkBootAvailable() {
  if (!IsNetworkBootEnabled()) {
    return FALSE;
  }
  UINTN Count = 0;
  BootOptionEntry *Options = GetBootOptionEntries(&Count);
  if (Options == NULL) {
    return FALSE;
  }
  BOOLEAN Available = FALSE;
  // Stops at the first network option; zero entries leave Available FALSE.
  for (UINTN Index = 0; Index < Count && !Available; Index++) {
    Available = IsAnyNetworkOption(&Options[Index]);
  }
  FreeBootOptionEntries(Options, Count);
  return Available;
}
