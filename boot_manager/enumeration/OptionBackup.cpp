// Saved copies of Boot#### options, and the existence checks and deletions
// the refresh decides with.
#include "enumeration/OptionRefresh.h"
#include "enumeration/OptionVariables.h"

#include "options/BootVariables.h"
#include "PoolPtr.h"
#include "UefiLib.h"
#include "UefiRuntimeServicesTableLib.h"
#include "options/VariableReporting.h"
#include "VendorVariables.h"

namespace {

// A size query: a variable that exists answers EFI_BUFFER_TOO_SMALL.
EFI_STATUS Exists(const CHAR16 *Name, EFI_GUID *Guid) {
  // With no buffer and size 0 the store has nothing to copy, so existence is learned without
  // allocating.
  UINTN Size = 0;
  EFI_STATUS Status = gRT->GetVariable(const_cast<CHAR16 *>(Name), Guid, NULL, &Size, NULL);
  // Other errors pass through unchanged, so a caller can tell an absent variable from one that
  // could not be queried.
  return Status == EFI_BUFFER_TOO_SMALL || Status == EFI_SUCCESS ? EFI_SUCCESS : Status;
}

}  // namespace

EFI_STATUS BootOptionExists(UINT16 Number) {
  CHAR16 Name[LOAD_OPTION_NAME_LENGTH];
  FormatLoadOptionName(Name, OptionTypeBoot, Number);
  return Exists(Name, &gEfiGlobalVariableGuid);
}

// Copies live under their own GUID, so Boot#### and the copy with the same number are looked up
// independently.
EFI_STATUS LoadOptionBackupExists(UINT16 Number) {
  CHAR16 Name[LOAD_OPTION_BACKUP_NAME_LENGTH];
  FormatLoadOptionBackupName(Name, Number);
  return Exists(Name, &gOqVariableGuid);
}

EFI_STATUS DeleteLoadOptionBackup(UINT16 Number) {
  CHAR16 Name[LOAD_OPTION_BACKUP_NAME_LENGTH];
  FormatLoadOptionBackupName(Name, Number);
  return DeleteVariableReportingErrors(Name, &gOqVariableGuid);
}

// Source and Target may differ: a merge can save one option under the number of the option that
// replaces it.
EFI_STATUS BackupLoadOption(UINT16 Source, UINT16 Target) {
  CHAR16 Name[LOAD_OPTION_NAME_LENGTH];
  CHAR16 BackupName[LOAD_OPTION_BACKUP_NAME_LENGTH];
  FormatLoadOptionName(Name, OptionTypeBoot, Source);
  FormatLoadOptionBackupName(BackupName, Target);
  PoolPtr<VOID> Data;
  UINTN Size = 0;
  // GetVariable2 allocates the buffer; PoolPtr releases it on each return.
  EFI_STATUS Status = GetVariable2(Name, &gEfiGlobalVariableGuid, Data.out(), &Size);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // The bytes are stored as read, without parsing.
  return SetVariableReportingErrors(BackupName, &gOqVariableGuid, OQ_VARIABLE_ATTRIBUTES, Size, Data.get());
}
