#include "boot/MemoryTypeInformation.h"

#include "HobLib.h"
#include "PcdLib.h"
#include "PlatformSettings.h"
#include "PlatformVariables.h"
#include "UefiBootServicesTableLib.h"
#include "UefiLib.h"
#include "UefiRuntimeServicesTableLib.h"
#include "options/VariableReporting.h"

namespace {

// The configuration table is another component's and has no size of its
// own; its terminator ends it, and this bound ends a table that lacks one.
constexpr UINTN kMaxCurrentEntries = 256;
// The platform's bins start at a few pages; a figure of 1 to 3 is raised.
constexpr UINT32 kMinimumPages = 4;

EFI_BOOT_MODE CurrentBootMode() {
  const VOID *Hob = GetFirstHob(EFI_HOB_TYPE_HANDOFF);
  if (Hob == NULL || GET_HOB_LENGTH(Hob) < sizeof(EFI_HOB_HANDOFF_INFO_TABLE)) {
    return BOOT_WITH_FULL_CONFIGURATION;
  }
  return static_cast<const EFI_HOB_HANDOFF_INFO_TABLE *>(Hob)->BootMode;
}

BOOLEAN VariableExists() {
  UINTN Size = 0;
  return gRT->GetVariable(const_cast<CHAR16 *>(MEMORY_TYPE_INFORMATION_VARIABLE_NAME), &gMemoryTypeInformationGuid,
                          NULL, &Size, NULL) == EFI_BUFFER_TOO_SMALL;
}

const EFI_MEMORY_TYPE_INFORMATION *FindCurrent(const EFI_MEMORY_TYPE_INFORMATION *Current, UINT32 Type) {
  for (UINTN Index = 0; Index < kMaxCurrentEntries && Current[Index].Type != MEMORY_TYPE_INFORMATION_END; Index++) {
    if (Current[Index].Type == Type) {
      return &Current[Index];
    }
  }
  return NULL;
}

}  // namespace

UINT32 NextMemoryTypePages(UINT32 Previous, UINT32 Current, EFI_BOOT_MODE BootMode) {
  UINT32 Grown = Current + Current / 4;
  UINT32 Next;
  if (Current > Previous) {
    Next = Grown;
  } else if (Current + Current / 2 >= Previous) {
    Next = Previous;
  } else {
    // Use fell below two thirds of the figure: only a boot with default
    // settings shrinks it.
    Next = BootMode == BOOT_WITH_DEFAULT_SETTINGS ? Grown : Previous;
  }
  if (Next > 0 && Next < kMinimumPages) {
    Next = kMinimumPages;
  }
  return Next;
}

VOID UpdateMemoryTypeInformation() {
  EFI_BOOT_MODE BootMode = CurrentBootMode();
  if (BootMode == BOOT_IN_RECOVERY_MODE) {
    return;
  }
  // With default settings the variable is written whatever it held.
  BOOLEAN Existed = BootMode != BOOT_WITH_DEFAULT_SETTINGS && VariableExists();

  VOID *Table = NULL;
  if (EFI_ERROR(EfiGetSystemConfigurationTable(&gMemoryTypeInformationGuid, &Table)) || Table == NULL) {
    return;
  }
  const VOID *Hob = GetFirstGuidHob(&gMemoryTypeInformationGuid);
  if (Hob == NULL) {
    return;
  }
  const auto *Current = static_cast<const EFI_MEMORY_TYPE_INFORMATION *>(Table);
  // The figures are updated in place in the HOB, which then is stored whole.
  auto *Previous = static_cast<EFI_MEMORY_TYPE_INFORMATION *>(const_cast<VOID *>(GET_GUID_HOB_DATA(Hob)));
  UINTN PreviousSize = GET_GUID_HOB_DATA_SIZE(Hob);
  UINTN PreviousCount = PreviousSize / sizeof(EFI_MEMORY_TYPE_INFORMATION);

  BOOLEAN Changed = FALSE;
  for (UINTN Index = 0; Index < PreviousCount && Previous[Index].Type != MEMORY_TYPE_INFORMATION_END; Index++) {
    const EFI_MEMORY_TYPE_INFORMATION *Use = FindCurrent(Current, Previous[Index].Type);
    if (Use == NULL) {
      continue;
    }
    UINT32 Next = NextMemoryTypePages(Previous[Index].NumberOfPages, Use->NumberOfPages, BootMode);
    if (Next != Previous[Index].NumberOfPages) {
      Previous[Index].NumberOfPages = Next;
      Changed = TRUE;
    }
  }
  if (!Changed && Existed) {
    return;
  }
  EFI_STATUS Status = SetVariableReportingErrors(MEMORY_TYPE_INFORMATION_VARIABLE_NAME, &gMemoryTypeInformationGuid,
                                                 MEMORY_TYPE_INFORMATION_ATTRIBUTES, PreviousSize, Previous);
  // A variable that existed was only rewritten because a figure changed.
  if (!EFI_ERROR(Status) && Existed &&
      LibPcdGetExBool(&gPcdMemoryTypeTokenSpaceGuid, PCD_RESET_ON_MEMORY_TYPE_CHANGE_TOKEN)) {
    gRT->ResetSystem(EfiResetCold, EFI_SUCCESS, 0, NULL);
  }
}
