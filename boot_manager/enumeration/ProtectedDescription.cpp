// Options the platform boot manager protects by description: the option
// refresh leaves them alone. Other firmware components publish the list
// through the boot manager's hook table. Tarvik's.
#include "enumeration/ProtectedDescription.h"

#include "BaseLib.h"
#include "Protocol/BdsHookTable.h"
#include "image/LocatedInterface.h"
#include "options/BbsOption.h"
#include "policy/VendorVariableCache.h"

namespace {

const BdsHookTable *HookTable() {
  return static_cast<const BdsHookTable *>(LocateOnce(&gBdsHookTableGuid, ProtectedDescriptionTableSlot()));
}

}  // namespace

BOOLEAN IsProtectedDescription(const BootOptionEntry *Entry) {
  if (Entry == NULL || Entry->Description == NULL || IsBbsOption(Entry)) {
    return FALSE;
  }
  const BdsHookTable *Table = HookTable();
  const BdsProtectedDescriptionList *List = Table != NULL ? Table->ProtectedDescriptionList : NULL;
  if (List == NULL || List->Descriptions == NULL) {
    return FALSE;
  }
  for (UINTN Index = 0; Index < List->Count; Index++) {
    const CHAR16 *Protected = List->Descriptions[Index];
    if (Protected != NULL && StrCmp(Protected, Entry->Description) == 0) {
      return TRUE;
    }
  }
  return FALSE;
}
