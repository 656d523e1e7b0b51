// The OS recovery boot (the GPT and MBR recovery targets, the cold reset for
// locked drives) is not part of this build yet. Until it is, System Restore
// reaches this definition, which boots nothing and says so; the caller then
// leaves the Startup Menu as it does after a recovery boot that came back.
// The definition is weak so that the recovery boot replaces it when it lands.
#include "Recovery.h"

__attribute__((weak)) EFI_STATUS BootSystemRecovery() { return EFI_UNSUPPORTED; }
