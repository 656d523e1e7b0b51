#include "boot/BootMode.h"

#include "IoLib.h"
#include "Protocol/BootModeQueryProtocol.h"
#include "Protocol/BootRefreshMarkerProtocol.h"
#include "UefiBootServicesTableLib.h"

BOOLEAN BootModeFlagSet() {
  // The marker carries no interface: only LocateProtocol's status counts.
  VOID *Marker = NULL;
  if (!EFI_ERROR(gBS->LocateProtocol(&gBootRefreshMarkerProtocolGuid, NULL, &Marker))) {
    return FALSE;
  }
  IoWrite8(UPPER_CMOS_INDEX_PORT, BOOT_MODE_CMOS_INDEX);
  if ((IoRead8(UPPER_CMOS_DATA_PORT) & BOOT_MODE_CMOS_FLAG) == 0) {
    return FALSE;
  }
  VOID *Interface = NULL;
  if (EFI_ERROR(gBS->LocateProtocol(&gBootModeQueryProtocolGuid, NULL, &Interface)) || Interface == NULL) {
    return TRUE;
  }
  UINT32 Value = BOOT_MODE_QUERY_PRESET;
  if (EFI_ERROR(static_cast<BootModeQueryProtocol *>(Interface)->QueryBootMode(&Value))) {
    return TRUE;
  }
  return Value == BOOT_MODE_QUERY_FLAG_SET;
}
