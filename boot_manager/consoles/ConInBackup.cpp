#include "consoles/ConInBackup.h"

#include "BaseMemoryLib.h"
#include "MemoryAllocationLib.h"
#include "PoolPtr.h"
#include "UefiLib.h"
#include "options/BootVariables.h"
#include "options/LoadOptions.h"
#include "options/VariableReporting.h"

namespace {

constexpr const CHAR16 *kConInName = u"ConIn";
// The saved ConIn and the marker of a modification in force, under the
// caller's vendor GUID.
constexpr const CHAR16 *kBackupName = u"ConInBackup";
constexpr const CHAR16 *kModifyName = u"ConInModify";
constexpr UINT8 kModificationInForce = 0x01;

struct StoredVariable {
  PoolPtr<VOID> Data;
  UINTN Size = 0;
  EFI_STATUS Status;

  // A failed read leaves no data and a size of 0.
  StoredVariable(const CHAR16 *Name, const EFI_GUID *Guid) : Status(GetVariable2(Name, Guid, Data.voidOut(), &Size)) {}
  BOOLEAN Exists() const { return !EFI_ERROR(Status); }
  // Neither read nor known to be missing (the pool ran out, the store failed).
  BOOLEAN Unknown() const { return EFI_ERROR(Status) && Status != EFI_NOT_FOUND; }
};

// ConIn written with ModifyConIn's value of what it holds; with OnlyChanged,
// not when that is what it holds already (an unchanged ConIn then costs no
// write to the store).
VOID WriteModified(CON_IN_MODIFY ModifyConIn, const StoredVariable &ConIn, BOOLEAN OnlyChanged) {
  auto *Original = static_cast<EFI_DEVICE_PATH_PROTOCOL *>(ConIn.Data.get());
  EFI_DEVICE_PATH_PROTOCOL *Path = Original;
  UINTN Size = ConIn.Size;
  ModifyConIn(&Path, &Size);
  BOOLEAN Unchanged = Size == ConIn.Size && (Size == 0 || (Path != NULL && CompareMem(Path, Original, Size) == 0));
  if (!OnlyChanged || !Unchanged) {
    SetBootVariable(kConInName, &gEfiGlobalVariableGuid, Size, Path);
  }
  if (Path != Original) {
    FreePool(Path);
  }
}

VOID Modify(const EFI_GUID *VendorGuid, CON_IN_MODIFY ModifyConIn, const StoredVariable &ConIn) {
  // The marker goes first: should the machine stop half-way, the next
  // restoring call still finds a modification to undo.
  SetBootVariable(kModifyName, VendorGuid, sizeof(kModificationInForce), &kModificationInForce);
  SetBootVariable(kBackupName, VendorGuid, ConIn.Size, ConIn.Data.get());
  WriteModified(ModifyConIn, ConIn, FALSE);
}

VOID Restore(const EFI_GUID *VendorGuid, const StoredVariable &Backup) {
  DeleteVariableReportingErrors(kModifyName, VendorGuid);
  SetBootVariable(kConInName, &gEfiGlobalVariableGuid, Backup.Size, Backup.Data.get());
  DeleteVariableReportingErrors(kBackupName, VendorGuid);
}

}  // namespace

VOID BackupAndModifyConIn(const EFI_GUID *VendorGuid, CON_IN_MODIFY ModifyConIn) {
  StoredVariable ConIn(kConInName, &gEfiGlobalVariableGuid);
  StoredVariable Backup(kBackupName, VendorGuid);
  StoredVariable InForce(kModifyName, VendorGuid);

  // A variable that exists but cannot be read would make the backup save or
  // put back the wrong value and lose the user's ConIn: leave everything as
  // it is, so that a later call finds the state unchanged.
  if (ConIn.Unknown() || Backup.Unknown() || InForce.Unknown()) {
    return;
  }
  if (ModifyConIn != NULL && !InForce.Exists()) {
    Modify(VendorGuid, ModifyConIn, ConIn);
  } else if (ModifyConIn == NULL && InForce.Exists()) {
    Restore(VendorGuid, Backup);
  }
}

VOID ReapplyConInModification(const EFI_GUID *VendorGuid, CON_IN_MODIFY ModifyConIn) {
  // Only ConIn is written, so only it and the marker must be known.
  StoredVariable InForce(kModifyName, VendorGuid);
  if (!InForce.Exists()) {
    return;
  }
  StoredVariable ConIn(kConInName, &gEfiGlobalVariableGuid);
  if (ConIn.Unknown()) {
    return;
  }
  WriteModified(ModifyConIn, ConIn, TRUE);
}
