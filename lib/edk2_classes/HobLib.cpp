/*
 * Walks the HOB list whose start the constructor takes from the system configuration table; until
 * that has run, or when no table is found, the list is NULL and the searches from its start return
 * NULL.
 */
#include "HobLib.h"

#include "BaseMemoryLib.h"
#include "LibConstructors.h"
#include "UefiLib.h"

namespace {

VOID *gHobList;

}  // namespace

VOID HobLibConstructor(EFI_SYSTEM_TABLE *SystemTable) {
  gHobList = NULL;
  EfiGetSystemConfigurationTable(&gEfiHobListGuid, &gHobList);
}

VOID *GetHobList(VOID) { return gHobList; }

// HobStart itself can be the result, so a caller continuing a search must pass GET_NEXT_HOB of the
// last hit.
VOID *GetNextHob(UINT16 Type, const VOID *HobStart) {
  for (const VOID *Hob = HobStart; Hob != NULL && !END_OF_HOB_LIST(Hob); Hob = GET_NEXT_HOB(Hob)) {
    if (GET_HOB_LENGTH(Hob) < sizeof(EFI_HOB_GENERIC_HEADER)) {
      return NULL;  // a corrupt length would never advance
    }
    if (GET_HOB_TYPE(Hob) == Type) {
      return const_cast<VOID *>(Hob);
    }
  }
  return NULL;
}

VOID *GetFirstHob(UINT16 Type) { return GetNextHob(Type, gHobList); }

VOID *GetNextGuidHob(const EFI_GUID *Guid, const VOID *HobStart) {
  for (const VOID *Hob = GetNextHob(EFI_HOB_TYPE_GUID_EXTENSION, HobStart); Hob != NULL;
       Hob = GetNextHob(EFI_HOB_TYPE_GUID_EXTENSION, GET_NEXT_HOB(Hob))) {
    // A HOB too short to hold a GUID is skipped, and the walk goes on behind it.
    if (GET_HOB_LENGTH(Hob) >= sizeof(EFI_HOB_GUID_TYPE) &&
        CompareGuid(&static_cast<const EFI_HOB_GUID_TYPE *>(Hob)->Name, Guid)) {
      return const_cast<VOID *>(Hob);
    }
  }
  return NULL;
}

VOID *GetFirstGuidHob(const EFI_GUID *Guid) { return GetNextGuidHob(Guid, gHobList); }
