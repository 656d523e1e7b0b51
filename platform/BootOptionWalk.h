// Walking the firmware's boot options in BootOrder, for the platform's boot
// application and the stand-in that plays the firmware's boot menu.
#pragma once

#include "PoolPtr.h"
#include "Trace.h"
#include "Uefi.h"
#include "options/LoadOptions.h"

// Calls Visit(Name, Entry) for each option of BootOrder that can be read, in
// order, until it answers TRUE; options that cannot be read are traced.
template <class F> VOID ForEachBootOption(F Visit) {
  UINTN Size = 0;
  PoolPtr<UINT16> Order((UINT16 *)ReadVariableAlloc(u"BootOrder", &gEfiGlobalVariableGuid, &Size));
  for (UINTN Index = 0; Order && Index < Size / sizeof(UINT16); Index++) {
    CHAR16 Name[LOAD_OPTION_NAME_LENGTH];
    if (EFI_ERROR(FormatLoadOptionName(Name, OptionTypeBoot, Order[Index]))) {
      continue;
    }
    BootOptionEntry Entry = {};
    EFI_STATUS Status = ReadLoadOptionVariable(Name, &Entry, &gEfiGlobalVariableGuid);
    if (EFI_ERROR(Status)) {
      TraceLine Line("boot-option");
      Line.Text("name", Name);
      Line.Status("status", Status);
      Line.Emit();
      continue;
    }
    BOOLEAN Done = Visit(Name, Entry);
    FreeBootOptionEntry(&Entry);
    if (Done) {
      return;
    }
  }
}
