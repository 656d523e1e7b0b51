/*
 * Starts an image: stores its handle and service pointers in globals, sets up the libraries that
 * depend on them, then runs the image's own constructor and its entry point. An error at either
 * constructor stage ends the sequence.
 */
#include "ImageEntry.h"

#include "LibConstructors.h"
#include "UefiBootServicesTableLib.h"

EFI_HANDLE gImageHandle;
EFI_SYSTEM_TABLE *gST;
EFI_BOOT_SERVICES *gBS;
EFI_RUNTIME_SERVICES *gRT;

EFI_STATUS EFIAPI LibraryConstructor(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  if (SystemTable == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  // The globals are set before any library constructor runs, because some take no argument and
  // have only these to work with.
  gImageHandle = ImageHandle;
  gST = SystemTable;
  gBS = SystemTable->BootServices;
  gRT = SystemTable->RuntimeServices;
  // Tables first: the HOB list and the DXE services come from the
  // configuration table, the protocols through gBS.
  DxeServicesTableLibConstructor(SystemTable);
  HobLibConstructor(SystemTable);
  IoLibConstructor(SystemTable);
  HiiLibConstructor();
  PcdLibConstructor();
  ReportStatusCodeLibConstructor();
  return EFI_SUCCESS;
}

EFI_STATUS RunImage(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable, OQ_IMAGE_CONSTRUCTOR Constructor,
                    EFI_IMAGE_ENTRY_POINT Entry) {
  EFI_STATUS Status = LibraryConstructor(ImageHandle, SystemTable);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (Constructor != NULL) {
    Status = Constructor(ImageHandle, SystemTable);
    // Only errors stop the image; a warning status is dropped and the entry point still runs.
    if (EFI_ERROR(Status)) {
      return Status;
    }
  }
  return Entry(ImageHandle, SystemTable);
}
