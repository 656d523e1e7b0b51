/*
 * Fetches a file's information record in at most two GetInfo calls and releases it to the caller
 * only after its size and name have been checked.
 */
#include "FileHandleLib.h"

#include "MemoryAllocationLib.h"
#include "PoolPtr.h"

namespace {

constexpr UINTN kFirstInfoSize = 280;
constexpr UINTN kMaxInfoSize = 4096;

}  // namespace

EFI_FILE_INFO *FileHandleGetInfo(EFI_FILE_PROTOCOL *FileHandle) {
  if (FileHandle == NULL) {
    return NULL;
  }
  UINTN Size = kFirstInfoSize;
  PoolPtr<EFI_FILE_INFO> Info(static_cast<EFI_FILE_INFO *>(AllocateZeroPool(Size)));
  if (!Info) {
    return NULL;
  }
  // GetInfo overwrites Size, so the amount offered is kept for the comparisons below.
  UINTN Asked = Size;
  EFI_STATUS Status = FileHandle->GetInfo(FileHandle, &gEfiFileInfoGuid, &Size, Info.get());
  if (Status == EFI_BUFFER_TOO_SMALL) {
    if (Size <= Asked || Size > kMaxInfoSize) {
      return NULL;
    }
    Info.reset(static_cast<EFI_FILE_INFO *>(AllocateZeroPool(Size)));
    if (!Info) {
      return NULL;
    }
    Asked = Size;
    Status = FileHandle->GetInfo(FileHandle, &gEfiFileInfoGuid, &Size, Info.get());
  }
  if (EFI_ERROR(Status) || Size < SIZE_OF_EFI_FILE_INFO + sizeof(CHAR16) || Size > Asked) {
    return NULL;
  }
  // The name is read by callers as a string: it must end inside the record.
  UINTN Chars = (Size - SIZE_OF_EFI_FILE_INFO) / sizeof(CHAR16);
  // The size check above guarantees Chars is at least 1. A 90-byte record with an 80-byte fixed
  // part has 5 characters, so index 4 must be zero.
  if (Info->FileName[Chars - 1] != 0) {
    return NULL;
  }
  return Info.release();
}
