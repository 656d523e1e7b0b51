/*
 * Looks up the DXE services table once, at construction, and keeps it in gDS.
 */
#include "DxeServicesTableLib.h"

#include "LibConstructors.h"
#include "UefiLib.h"

EFI_DXE_SERVICES *gDS;

VOID DxeServicesTableLibConstructor(EFI_SYSTEM_TABLE *SystemTable) {
  VOID *Table = NULL;
  EfiGetSystemConfigurationTable(&gEfiDxeServicesTableGuid, &Table);
  gDS = static_cast<EFI_DXE_SERVICES *>(Table);
}
