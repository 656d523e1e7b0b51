// The boot option refresh: the devices found against the stored options.
#include "enumeration/OptionRefresh.h"

#include "BaseLib.h"
#include "BaseMemoryLib.h"
#include "DevicePathLib.h"
#include "MemoryAllocationLib.h"
#include "Protocol/BootRefreshMarkerProtocol.h"
#include "ProtocolLookup.h"
#include "UefiBootServicesTableLib.h"
#include "boot_file/DevicePathMatch.h"
#include "enumeration/BootEnumeration.h"
#include "enumeration/ProtectedDescription.h"
#include "legacy/LegacyOptions.h"
#include "options/BbsOption.h"
#include "options/BootVariables.h"

namespace {

// An entry array released with its entries.
struct EntryList {
  BootOptionEntry *Entries = NULL;
  UINTN Count = 0;
  EntryList() = default;
  EntryList(const EntryList &) = delete;
  EntryList &operator=(const EntryList &) = delete;
  ~EntryList() { FreeBootOptionEntries(Entries, Count); }
};

BOOLEAN IsAutoCreated(const BootOptionEntry &Entry) {
  return Entry.OptionalDataSize == sizeof(EFI_GUID) && Entry.OptionalData != NULL &&
         CompareGuid((const EFI_GUID *)Entry.OptionalData, &gAutoCreatedOptionGuid);
}

BOOLEAN Flagged(const BootOptionEntry &Entry) {
  return (Entry.VendorFlags & VENDOR_FLAG_BIT0) != 0 && (Entry.VendorFlags & VENDOR_FLAG_BIT1) == 0;
}

// Every device found carries the mark of an automatically created option.
EFI_STATUS MarkAutoCreated(EntryList &New) {
  for (UINTN Index = 0; Index < New.Count; Index++) {
    VOID *Data = AllocateCopyPool(sizeof(EFI_GUID), &gAutoCreatedOptionGuid);
    if (Data == NULL) {
      return EFI_OUT_OF_RESOURCES;
    }
    FreePool(New.Entries[Index].OptionalData);
    New.Entries[Index].OptionalData = static_cast<UINT8 *>(Data);
    New.Entries[Index].OptionalDataSize = sizeof(EFI_GUID);
  }
  return EFI_SUCCESS;
}

// Hard-drive and automatically created options whose device has gone or
// moved. FALSE when one of them could not be decided on.
BOOLEAN ReconcileStaleOptions(EntryList &Old, EntryList &New) {
  BOOLEAN Undecided = FALSE;
  for (UINTN Index = 0; Index < Old.Count; Index++) {
    BootOptionEntry &Option = Old.Entries[Index];
    if (IsProtectedDescription(&Option) || IsBbsOption(&Option) ||
        !(DevicePathStartsWithNode(Option.FilePath, MEDIA_DEVICE_PATH, MEDIA_HARDDRIVE_DP) ||
          IsAutoCreated(Option))) {
      continue;
    }
    if (!ReconcileStaleOption(Old.Entries, Old.Count, Index, New.Entries, &New.Count, &Undecided) &&
        FindBootOptionEntry(&Option, New.Entries, New.Count, TRUE) == MAX_UINTN &&
        (Option.VendorFlags & VENDOR_FLAG_BIT0) == 0 && Option.OptionNumber < OPTION_NUMBER_UNASSIGNED) {
      // Its device has gone; the variable itself stays.
      RemoveFromOptionOrder(BootOrderName, (UINT16)Option.OptionNumber);
    }
  }
  return !Undecided;
}

// A flagged option for a device found whose description changed takes the
// new description (and is written with the attributes made active before).
VOID RenewDescriptions(EntryList &Old, const EntryList &New) {
  for (UINTN Found = 0; Found < New.Count; Found++) {
    const BootOptionEntry &Device = New.Entries[Found];
    for (UINTN Index = 0; Index < Old.Count; Index++) {
      BootOptionEntry &Option = Old.Entries[Index];
      // The protected-description check asks the firmware; it comes last.
      if (Option.Description == NULL || Option.FilePath == NULL || !Flagged(Option) ||
          (Option.VendorFlags & VENDOR_FLAG_DEVICE_CLASS_MASK) != (Device.VendorFlags & VENDOR_FLAG_DEVICE_CLASS_MASK) ||
          Option.OptionType != Device.OptionType || StrCmp(Option.Description, Device.Description) == 0 ||
          !SameFilePath(Device.FilePath, Option.FilePath) || !SameOptionalData(&Option, &Device) ||
          Option.Attributes != Device.Attributes || IsProtectedDescription(&Option)) {
        continue;
      }
      CHAR16 *Description = static_cast<CHAR16 *>(AllocateCopyPool(StrSize(Device.Description), Device.Description));
      if (Description != NULL) {
        FreePool(Option.Description);
        Option.Description = Description;
        if (Option.OptionNumber < OPTION_NUMBER_UNASSIGNED) {
          WriteLoadOptionVariable(&Option);
        }
      }
      break;
    }
  }
}

}  // namespace

EFI_STATUS RefreshBootOptions() {
  // The marker carries no interface: its presence is the permission.
  if (!HasProtocol(&gBootRefreshMarkerProtocolGuid)) {
    return EFI_NOT_FOUND;
  }

  // Everything below decides on these two lists: they are taken whole or not
  // at all.
  EntryList New;
  EFI_STATUS Status = ListBootDevices(&New.Entries, &New.Count);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  ReconcileAutoOptions(New.Entries, New.Count);
  EntryList Old;
  Status = ListBootOptionEntries(&Old.Entries, &Old.Count);
  if (EFI_ERROR(Status)) {
    return Status;
  }

  Status = MarkAutoCreated(New);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  BOOLEAN Decided = ReconcileStaleOptions(Old, New);

  // Options other components flagged are active again.
  for (UINTN Index = 0; Index < Old.Count; Index++) {
    if ((Old.Entries[Index].VendorFlags & VENDOR_FLAG_BIT0) != 0) {
      Old.Entries[Index].Attributes = LOAD_OPTION_ACTIVE;
    }
  }
  RenewDescriptions(Old, New);

  // Devices no option stands for get one, at the lowest free number; not
  // while an option that may stand for one of them is undecided.
  for (UINTN Found = 0; Decided && Found < New.Count; Found++) {
    if (FindBootOptionEntry(&New.Entries[Found], Old.Entries, Old.Count, TRUE) == MAX_UINTN) {
      AddLoadOption(&New.Entries[Found]);
    }
  }

  if (LegacyRefreshHook != NULL) {
    return LegacyRefreshHook();
  }
  return EFI_SUCCESS;
}
