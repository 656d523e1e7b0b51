// The legacy boot operation each image registers (LegacyBootHook).
#include "legacy/LegacyBoot.h"

#include "legacy/BbsPriorities.h"
#include "legacy/BbsTable.h"

VOID BootLegacyOption(BootOptionEntry *Entry) {
  if (Entry == NULL) {
    return;
  }
  EFI_LEGACY_BIOS_PROTOCOL *LegacyBios;
  if (EFI_ERROR(LocateLegacyBios(&LegacyBios))) {
    Entry->BootStatus = EFI_UNSUPPORTED;
    return;
  }
  EFI_STATUS Status = PrepareBbsPriorities(Entry);
  if (EFI_ERROR(Status)) {
    Entry->BootStatus = Status;
    return;
  }
  // Returns only when the legacy boot failed.
  Entry->BootStatus = LegacyBios->LegacyBoot(LegacyBios, (BBS_BBS_DEVICE_PATH *)Entry->FilePath,
                                             Entry->OptionalDataSize, Entry->OptionalData);
}
