// BdsHookTable as the platform's boot manager publishes it: an empty table
// for Tarvik to fill during its start-up, with the list of protected
// descriptions at 0x168 that other components put there (here: the
// scenario). The table, the list and its texts are one pool block that is
// never released: the boot manager library keeps the table's address.
#include "BaseLib.h"
#include "BaseMemoryLib.h"
#include "MemoryAllocationLib.h"
#include "PlatformProtocols.h"
#include "TarvikBoot.h"
#include "Trace.h"

namespace {

struct HookTableBlock {
  BdsHookTable Table;
  BdsProtectedDescriptionList List;
  CHAR16 *Descriptions[SCENARIO_MAX_PROTECTED_DESCRIPTIONS];
  CHAR16 Texts[SCENARIO_MAX_PROTECTED_DESCRIPTIONS][SCENARIO_MAX_DESCRIPTION];
};

struct Slot {
  const CHAR8 *Name;
  UINTN Offset;
};

constexpr Slot kSlots[] = {
    {"MeBootRequestAbsent", offsetof(BdsHookTable, MeBootRequestAbsent)},
    {"PrepareMeConsoles", offsetof(BdsHookTable, PrepareMeConsoles)},
    {"NothingHook", offsetof(BdsHookTable, NothingHook)},
    {"RunMeBootRequests", offsetof(BdsHookTable, RunMeBootRequests)},
    {"RegisterMeHotkeys", offsetof(BdsHookTable, RegisterMeHotkeys)},
    {"SelectSolTextMode", offsetof(BdsHookTable, SelectSolTextMode)},
    {"InstallStoredOptionRoms", offsetof(BdsHookTable, InstallStoredOptionRoms)},
    {"DispatchAddInOptionRoms", offsetof(BdsHookTable, DispatchAddInOptionRoms)},
    {"QueryMenuRequest", offsetof(BdsHookTable, QueryMenuRequest)},
    {"ReportMeFirmwareState", offsetof(BdsHookTable, ReportMeFirmwareState)},
};

}  // namespace

EFI_STATUS InstallBdsHookTable(const Scenario *Settings, BdsHookTable **Table) {
  *Table = NULL;
  auto *Block = static_cast<HookTableBlock *>(AllocateZeroPool(sizeof(HookTableBlock)));
  TraceLine Line("hook-table");
  if (Block == NULL) {
    Line.Status("status", EFI_OUT_OF_RESOURCES);
    Line.Emit();
    return EFI_OUT_OF_RESOURCES;
  }
  UINTN Count = Settings->ProtectedDescriptionCount;
  for (UINTN Index = 0; Index < Count; Index++) {
    CopyMem(Block->Texts[Index], Settings->ProtectedDescriptions[Index], sizeof(Block->Texts[Index]));
    Block->Descriptions[Index] = Block->Texts[Index];
    Line.Text("protected", Block->Texts[Index]);
  }
  Block->List.Descriptions = Count > 0 ? Block->Descriptions : NULL;
  Block->List.Count = Count;
  Block->Table.ProtectedDescriptionList = &Block->List;
  EFI_STATUS Status = InstallOnNewHandle(&gBdsHookTableGuid, &Block->Table);
  Line.Status("status", Status);
  Line.Emit();
  if (EFI_ERROR(Status)) {
    FreePool(Block);
    return Status;
  }
  *Table = &Block->Table;
  return EFI_SUCCESS;
}

VOID TraceBdsHookTable(const BdsHookTable *Table) {
  if (Table == NULL) {
    return;
  }
  TraceLine Line("hook-slots");
  for (const Slot &S : kSlots) {
    VOID *Hook = NULL;
    CopyMem(&Hook, reinterpret_cast<const UINT8 *>(Table) + S.Offset, sizeof(Hook));
    Line.Ascii(S.Name, Hook != NULL ? "filled" : "empty");
  }
  Line.Emit();
}
