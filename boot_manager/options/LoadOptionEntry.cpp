// BootOptionEntry records in memory: filling, releasing and comparing them.
#include "BaseLib.h"
#include "BaseMemoryLib.h"
#include "DevicePathLib.h"
#include "MemoryAllocationLib.h"
#include "PoolPtr.h"
#include "options/LoadOptions.h"

// Builds a record that owns pool copies of its description, path and optional data. On an error
// Entry is left unchanged; on success its old contents are overwritten, not freed, so release a
// filled record first.
EFI_STATUS InitializeBootOptionEntry(BootOptionEntry *Entry, UINTN OptionNumber, UINT32 OptionType, UINT32 Attributes,
                                     const CHAR16 *Description, const EFI_DEVICE_PATH_PROTOCOL *FilePath,
                                     const UINT8 *OptionalData, UINT32 OptionalDataSize, const VOID *Trailer) {
  // Pointer and size must agree: NULL goes with 0, non-NULL with a nonzero size.
  // ReadLoadOptionVariable therefore passes NULL when there is no optional data.
  if (Entry == NULL || Description == NULL || FilePath == NULL || (OptionalData == NULL) != (OptionalDataSize == 0)) {
    return EFI_INVALID_PARAMETER;
  }
  if (GetDevicePathSize(FilePath) == 0) {
    return EFI_INVALID_PARAMETER;  // not a well-formed device path
  }
  // Local owners hold the copies until all have succeeded, so the out-of-resources return frees
  // whichever were made.
  PoolPtr<CHAR16> DescriptionCopy((CHAR16 *)AllocateCopyPool(StrSize(Description), Description));
  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> FilePathCopy(DuplicateDevicePath(FilePath));
  PoolPtr<UINT8> OptionalDataCopy;
  if (OptionalDataSize != 0) {
    OptionalDataCopy.reset((UINT8 *)AllocateCopyPool(OptionalDataSize, OptionalData));
  }
  if (!DescriptionCopy || !FilePathCopy || (OptionalDataSize != 0 && !OptionalDataCopy)) {
    return EFI_OUT_OF_RESOURCES;
  }

  ZeroMem(Entry, sizeof(*Entry));
  Entry->OptionNumber = OptionNumber;
  Entry->OptionType = OptionType;
  Entry->Attributes = Attributes;
  Entry->Description = DescriptionCopy.release();
  Entry->FilePath = FilePathCopy.release();
  Entry->OptionalData = OptionalDataCopy.release();
  Entry->OptionalDataSize = OptionalDataSize;
  // This runs after the ZeroMem, so Trailer must not point into Entry itself.
  if (Trailer != NULL) {
    CopyMem(&Entry->VendorFlags, Trailer, sizeof(LoadOptionTrailer));
  }
  // A copied trailer keeps only its VendorFlags: every record carries the
  // signature, whatever the source held.
  Entry->Signature = LOAD_OPTION_SIGNATURE;
  return EFI_SUCCESS;
}

// Releases the buffers but not the record, which may be an array element.
EFI_STATUS FreeBootOptionEntry(BootOptionEntry *Entry) {
  if (Entry == NULL) {
    return EFI_NOT_FOUND;
  }
  FreePoolAndClear(&Entry->Description);
  FreePoolAndClear(&Entry->FilePath);
  FreePoolAndClear(&Entry->OptionalData);
  Entry->OptionalDataSize = 0;
  return EFI_SUCCESS;
}

// Count is the number of filled records, not the capacity: ListEntries passes Produced, which can
// be below the slots allocated.
EFI_STATUS FreeBootOptionEntries(BootOptionEntry *Array, UINTN Count) {
  if (Array == NULL) {
    return EFI_NOT_FOUND;
  }
  for (UINTN Index = 0; Index < Count; Index++) {
    FreeBootOptionEntry(&Array[Index]);
  }
  FreePool(Array);
  return EFI_SUCCESS;
}

namespace {

// A NULL description equals only another NULL, not an empty string.
BOOLEAN SameDescription(const CHAR16 *A, const CHAR16 *B) {
  if (A == NULL || B == NULL) {
    return A == B;
  }
  return StrCmp(A, B) == 0;
}

}  // namespace

// The element's path equals Key's over the byte size of Key's path. An
// element path shorter than that is not equal; it is not read past its end.
BOOLEAN SameFilePath(const EFI_DEVICE_PATH_PROTOCOL *Key, const EFI_DEVICE_PATH_PROTOCOL *Element) {
  if (Key == NULL || Element == NULL) {
    return Key == Element;
  }
  // The size includes the end node, so a match covers the whole path. A 30-byte key against a
  // 26-byte element fails before CompareMem; a malformed key has size 0 and matches nothing.
  UINTN KeySize = GetDevicePathSize(Key);
  return KeySize != 0 && GetDevicePathSize(Element) >= KeySize && CompareMem(Key, Element, KeySize) == 0;
}

BOOLEAN SameOptionalData(const BootOptionEntry *A, const BootOptionEntry *B) {
  if (A->OptionalDataSize != B->OptionalDataSize) {
    return FALSE;
  }
  if (A->OptionalDataSize == 0) {
    return TRUE;
  }
  if (A->OptionalData == NULL || B->OptionalData == NULL) {
    return A->OptionalData == B->OptionalData;
  }
  return CompareMem(A->OptionalData, B->OptionalData, A->OptionalDataSize) == 0;
}

// Returns the first match's index, or MAX_UINTN. OptionNumber is not compared, so the same option
// under another number is found; with CompareAttributes FALSE, so is one differing only in
// LOAD_OPTION_ACTIVE.
UINTN FindBootOptionEntry(const BootOptionEntry *Key, const BootOptionEntry *Array, UINTN Count,
                          BOOLEAN CompareAttributes) {
  if (Key == NULL || Array == NULL) {
    return MAX_UINTN;
  }
  for (UINTN Index = 0; Index < Count; Index++) {
    const BootOptionEntry *Element = &Array[Index];
    if (Element->OptionType == Key->OptionType && SameDescription(Key->Description, Element->Description) &&
        SameFilePath(Key->FilePath, Element->FilePath) && SameOptionalData(Key, Element) &&
        (!CompareAttributes || Element->Attributes == Key->Attributes)) {
      return Index;
    }
  }
  return MAX_UINTN;
}
