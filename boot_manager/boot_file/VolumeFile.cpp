/*
 * Probes a volume by opening its root directory once and trying each name from there, stopping at
 * the first that opens.
 */
#include "boot_file/VolumeFile.h"

#include "FileHandleLib.h"
#include "Protocol/SimpleFileSystem.h"
#include "ProtocolLookup.h"
#include "UefiBootServicesTableLib.h"

BOOLEAN VolumeHoldsFile(EFI_HANDLE Handle, const CHAR16 *const *Paths, UINTN Count) {
  auto *FileSystem = HandleInterface<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL>(Handle, &gEfiSimpleFileSystemProtocolGuid);
  if (Paths == NULL || FileSystem == NULL) {
    return FALSE;
  }
  FileHandlePtr Root;
  if (EFI_ERROR(FileSystem->OpenVolume(FileSystem, Root.out())) || !Root) {
    return FALSE;
  }
  // A path that fails to open only moves on to the next; a Count of 0 gives FALSE.
  for (UINTN Index = 0; Index < Count; Index++) {
    FileHandlePtr File;
    // File protocols take the name as CHAR16 * but only read it.
    if (!EFI_ERROR(Root->Open(Root.get(), File.out(), const_cast<CHAR16 *>(Paths[Index]), EFI_FILE_MODE_READ, 0)) &&
        File) {
      return TRUE;
    }
  }
  return FALSE;
}
