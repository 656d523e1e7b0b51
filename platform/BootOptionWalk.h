// Walking the firmware's boot options in BootOrder and booting one, for the
// platform's boot application and the stand-in that plays the firmware's
// boot menu.
#pragma once

#include "PoolPtr.h"
#include "Trace.h"
#include "Uefi.h"
#include "UefiBootServicesTableLib.h"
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

// Loads the image an option's path leads to: a network device or a file
// loads as it is (LoadFile, or the file); a medium's path names the whole
// device, whose removable-media file the boot manager library finds.
EFI_STATUS LoadOptionImage(const EFI_DEVICE_PATH_PROTOCOL *OptionPath, EFI_HANDLE *Image);

// Boots the first option of BootOrder for which Match(Entry) holds, traced
// as Event (name, description) and Returned (name, status) when the image
// comes back; FALSE when no option matches.
template <class F> BOOLEAN BootFirstOption(const CHAR8 *Event, const CHAR8 *Returned, F Match) {
  BOOLEAN Found = FALSE;
  ForEachBootOption([&](const CHAR16 *Name, const BootOptionEntry &Entry) {
    if (!Match(Entry)) {
      return FALSE;
    }
    Found = TRUE;
    TraceLine Line(Event);
    Line.Text("name", Name);
    Line.Text("description", Entry.Description);
    Line.Emit();
    EFI_HANDLE Image = NULL;
    EFI_STATUS Status = LoadOptionImage(Entry.FilePath, &Image);
    if (!EFI_ERROR(Status)) {
      Status = gBS->StartImage(Image, NULL, NULL);
    }
    TraceLine Done(Returned);
    Done.Text("name", Name);
    Done.Status("status", Status);
    Done.Emit();
    return TRUE;
  });
  return Found;
}
