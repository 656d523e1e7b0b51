#include "consoles/ConInBackup.h"

#include "BaseMemoryLib.h"
#include "MemoryAllocationLib.h"
#include "PoolPtr.h"
#include "PrintLib.h"
#include "UefiLib.h"
#include "options/BootVariables.h"
#include "options/LoadOptions.h"

namespace {

constexpr const CHAR16 *kConInName = u"ConIn";
// Room for "ConInBackup" and "ConInModify" formatted from kConInName.
constexpr UINTN kNameLength = 20;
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

// The names of the two state variables, formatted from kConInName.
struct StateNames {
  CHAR16 Backup[kNameLength];
  CHAR16 Modify[kNameLength];
  StateNames() {
    UnicodeSPrint(Backup, sizeof(Backup), u"%sBackup", kConInName);
    UnicodeSPrint(Modify, sizeof(Modify), u"%sModify", kConInName);
  }
};

VOID Modify(const EFI_GUID *VendorGuid, const CHAR16 *BackupName, const CHAR16 *ModifyName,
            CON_IN_MODIFY ModifyConIn, const StoredVariable &ConIn) {
  // The marker goes first: should the machine stop half-way, the next
  // restoring call still finds a modification to undo.
  SetBootVariable(ModifyName, VendorGuid, sizeof(kModificationInForce), &kModificationInForce);
  SetBootVariable(BackupName, VendorGuid, ConIn.Size, ConIn.Data.get());

  auto *Original = static_cast<EFI_DEVICE_PATH_PROTOCOL *>(ConIn.Data.get());
  EFI_DEVICE_PATH_PROTOCOL *Path = Original;
  UINTN Size = ConIn.Size;
  ModifyConIn(&Path, &Size);
  SetBootVariable(kConInName, &gEfiGlobalVariableGuid, Size, Path);
  if (Path != Original) {
    FreePool(Path);
  }
}

VOID Restore(const EFI_GUID *VendorGuid, const CHAR16 *BackupName, const CHAR16 *ModifyName,
             const StoredVariable &Backup) {
  SetBootVariable(ModifyName, VendorGuid, 0, NULL);
  SetBootVariable(kConInName, &gEfiGlobalVariableGuid, Backup.Size, Backup.Data.get());
  SetBootVariable(BackupName, VendorGuid, 0, NULL);
}

}  // namespace

VOID BackupAndModifyConIn(const EFI_GUID *VendorGuid, CON_IN_MODIFY ModifyConIn) {
  const StateNames Names;
  StoredVariable ConIn(kConInName, &gEfiGlobalVariableGuid);
  StoredVariable Backup(Names.Backup, VendorGuid);
  StoredVariable InForce(Names.Modify, VendorGuid);

  // A variable that exists but cannot be read would make the backup save or
  // put back the wrong value and lose the user's ConIn: leave everything as
  // it is, so that a later call finds the state unchanged.
  if (ConIn.Unknown() || Backup.Unknown() || InForce.Unknown()) {
    return;
  }
  if (ModifyConIn != NULL && !InForce.Exists()) {
    Modify(VendorGuid, Names.Backup, Names.Modify, ModifyConIn, ConIn);
  } else if (ModifyConIn == NULL && InForce.Exists()) {
    Restore(VendorGuid, Names.Backup, Names.Modify, Backup);
  }
}

VOID ReapplyConInModification(const EFI_GUID *VendorGuid, CON_IN_MODIFY ModifyConIn) {
  const StateNames Names;
  // Only ConIn is written, so only it and the marker must be known.
  StoredVariable InForce(Names.Modify, VendorGuid);
  if (!InForce.Exists()) {
    return;
  }
  StoredVariable ConIn(kConInName, &gEfiGlobalVariableGuid);
  if (ConIn.Unknown()) {
    return;
  }
  auto *Original = static_cast<EFI_DEVICE_PATH_PROTOCOL *>(ConIn.Data.get());
  EFI_DEVICE_PATH_PROTOCOL *Path = Original;
  UINTN Size = ConIn.Size;
  ModifyConIn(&Path, &Size);
  // An unchanged ConIn costs no write to the store.
  BOOLEAN Unchanged = Size == ConIn.Size && (Size == 0 || (Path != NULL && CompareMem(Path, Original, Size) == 0));
  if (!Unchanged) {
    SetBootVariable(kConInName, &gEfiGlobalVariableGuid, Size, Path);
  }
  if (Path != Original) {
    FreePool(Path);
  }
}
