/*
 * Settles the boot-mode question in order of precedence: the marker or a clear CMOS bit ends it
 * before the query protocol is even located.
 */
#include "boot/BootMode.h"

#include "IoLib.h"
#include "Protocol/BootModeQueryProtocol.h"
#include "Protocol/BootRefreshMarkerProtocol.h"
#include "ProtocolLookup.h"
#include "UefiBootServicesTableLib.h"

BOOLEAN BootModeFlagSet() {
  // The marker carries no interface: only LocateProtocol's status counts.
  if (HasProtocol(&gBootRefreshMarkerProtocolGuid)) {
    return FALSE;
  }
  // The index port selects which byte the data port returns, so this write has to come directly
  // before the read.
  IoWrite8(UPPER_CMOS_INDEX_PORT, BOOT_MODE_CMOS_INDEX);
  if ((IoRead8(UPPER_CMOS_DATA_PORT) & BOOT_MODE_CMOS_FLAG) == 0) {
    return FALSE;
  }
  auto *Query = LocateInterface<BootModeQueryProtocol>(&gBootModeQueryProtocolGuid);
  if (Query == NULL) {
    return TRUE;
  }
  UINT32 Value = BOOT_MODE_QUERY_PRESET;
  if (EFI_ERROR(Query->QueryBootMode(&Value))) {
    return TRUE;
  }
  return Value == BOOT_MODE_QUERY_FLAG_SET;
}
