// Deleting a legacy option: its variable, its place in the caller's BootOrder
// copy and its entry in OQ_LegacyBootOrder go together, so that no later
// option under the same number inherits the vendor order's entry.
#include "BaseMemoryLib.h"
#include "VendorVariables.h"
#include "legacy/LegacyOptions.h"
#include "options/BootVariables.h"
#include "options/VariableReporting.h"
#include "options/VendorOrderVariable.h"

EFI_STATUS DeleteLegacyOption(UINT16 Number, UINT16 *BootOrder, UINTN *BootOrderSize) {
  EFI_STATUS Status = DeleteBootOption(Number);

  if (BootOrder != NULL && BootOrderSize != NULL) {
    UINTN Count = *BootOrderSize / sizeof(UINT16);
    for (UINTN Index = 0; Index < Count; Index++) {
      if (BootOrder[Index] == Number) {
        CopyMem(&BootOrder[Index], &BootOrder[Index + 1], (Count - Index - 1) * sizeof(UINT16));
        *BootOrderSize -= sizeof(UINT16);
        break;
      }
    }
  }
  RemoveFromVendorOrderVariable(OQ_LEGACY_BOOT_ORDER_VARIABLE_NAME, Number);
  return Status;
}
