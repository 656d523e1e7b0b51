#include "FileHandleLib.h"

#include "MemoryAllocationLib.h"
#include "PoolPtr.h"

EFI_FILE_INFO *FileHandleGetInfo(EFI_FILE_PROTOCOL *FileHandle) {
  if (FileHandle == NULL) {
    return NULL;
  }
  UINTN Size = 0;
  EFI_STATUS Status = FileHandle->GetInfo(FileHandle, &gEfiFileInfoGuid, &Size, NULL);
  if (Status != EFI_BUFFER_TOO_SMALL || Size < SIZE_OF_EFI_FILE_INFO + sizeof(CHAR16)) {
    return NULL;
  }
  UINTN Asked = Size;
  PoolPtr<EFI_FILE_INFO> Info(static_cast<EFI_FILE_INFO *>(AllocateZeroPool(Asked)));
  if (!Info || EFI_ERROR(FileHandle->GetInfo(FileHandle, &gEfiFileInfoGuid, &Size, Info.get())) ||
      Size < SIZE_OF_EFI_FILE_INFO + sizeof(CHAR16) || Size > Asked) {
    return NULL;
  }
  // The name is read by callers as a string: it must end inside the record.
  UINTN Chars = (Size - SIZE_OF_EFI_FILE_INFO) / sizeof(CHAR16);
  if (Info->FileName[Chars - 1] != 0) {
    return NULL;
  }
  return Info.release();
}
