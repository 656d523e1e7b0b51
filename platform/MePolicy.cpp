// MePolicyProtocol as a board's platform code publishes it: a table of
// configuration blocks that the engine driver consumes. Tarvik finds the AMT
// block in it and records the user's CIRA and MEBx requests in the block's
// flags word in place; the trace shows each change at the next point of the
// boot.
#include "BaseMemoryLib.h"
#include "MePlatform.h"
#include "MemoryAllocationLib.h"
#include "PlatformProtocols.h"
#include "Protocol/MePolicyProtocol.h"
#include "Trace.h"

namespace {

// A block of the engine's own in front of the AMT block, so that a reader
// has to walk the table by the blocks' sizes (a GUID of this project).
constinit EFI_GUID mEngineBlockGuid = {0x8a4f2e17, 0x3c6d, 0x4b90, {0x9e, 0x21, 0x5d, 0x7a, 0xc3, 0x0b, 0x64, 0x18}};
constexpr UINT16 kEngineBlockSize = 40;

struct PolicyTable {
  MePolicyTableHeader Header;
  MePolicyBlockHeader EngineBlock;
  UINT8 EngineBlockData[kEngineBlockSize - sizeof(MePolicyBlockHeader)];
  AmtPolicyBlock Amt;
};
static_assert(offsetof(PolicyTable, EngineBlock) == ME_POLICY_FIRST_BLOCK_OFFSET);
static_assert(offsetof(PolicyTable, Amt) == ME_POLICY_FIRST_BLOCK_OFFSET + kEngineBlockSize);

// The installed table; NULL without one.
constinit PolicyTable *mTable = NULL;
constinit UINT32 mTracedFlags = 0;

UINT32 CurrentFlags() {
  UINT32 Flags;
  CopyMem(&Flags, &mTable->Amt.MePolicyFlags, sizeof(Flags));
  return Flags;
}

}  // namespace

EFI_STATUS InstallMePolicy(const ScenarioMe *Me) {
  // Tarvik keeps a pointer to the AMT block for the rest of boot services,
  // so the table is never released.
  auto *Table = static_cast<PolicyTable *>(AllocateZeroPool(sizeof(PolicyTable)));
  if (Table == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }
  Table->Header.TableSize = sizeof(PolicyTable);
  Table->Header.NumberOfBlocks = 2;
  Table->EngineBlock.Size = kEngineBlockSize;
  Table->EngineBlock.Guid = mEngineBlockGuid;
  Table->Amt.Header.Size = sizeof(AmtPolicyBlock);
  Table->Amt.Header.Guid = gAmtPolicyBlockGuid;
  UINT32 Flags = Me->PolicyFlags;
  CopyMem(&Table->Amt.MePolicyFlags, &Flags, sizeof(Flags));
  EFI_STATUS Status = InstallOnNewHandle(&gMePolicyProtocolGuid, Table);
  if (EFI_ERROR(Status)) {
    FreePool(Table);
    return Status;
  }
  mTable = Table;
  mTracedFlags = Flags;
  return EFI_SUCCESS;
}

VOID TraceMePolicyFlags(PlatformPoint Point) {
  if (mTable == NULL || CurrentFlags() == mTracedFlags) {
    return;
  }
  UINT32 Flags = CurrentFlags();
  TraceLine Line("me-policy");
  Line.Ascii("point", PlatformPointName(Point));
  Line.Hex("from", mTracedFlags);
  Line.Hex("to", Flags);
  Line.Emit();
  mTracedFlags = Flags;
}
