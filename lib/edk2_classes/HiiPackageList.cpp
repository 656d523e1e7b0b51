/*
 * Builds, registers, removes and looks up HII package lists through gHiiDatabase. Each public
 * function that reaches the database goes through HiiProtocolsReady first, directly or by way of
 * AllHiiHandles, since that call fills the shared protocol pointers. Lookups take the array of
 * handles from AllHiiHandles and test each handle by exporting its list and comparing the GUID in
 * the header. Variable-sized results are fetched in two calls, one with size 0 to learn the size
 * and one into a pool buffer.
 */
#include "BaseMemoryLib.h"
#include "HiiLib.h"
#include "LibConstructors.h"
#include "MemoryAllocationLib.h"
#include "PoolPtr.h"
#include "PrintLib.h"
#include "SafeMath.h"

namespace {

// The packages of one array: its size word minus the word itself; an array
// whose size word is below four bytes holds nothing.
UINTN PackagesSize(const VOID *PackageArray) {
  // The size word is copied out, so the array needs no particular alignment.
  UINT32 Size;
  CopyMem(&Size, PackageArray, sizeof(Size));
  return Size < sizeof(UINT32) ? 0 : Size - sizeof(UINT32);
}

constexpr EFI_HII_PACKAGE_HEADER kEndPackage = {{sizeof(EFI_HII_PACKAGE_HEADER), 0, 0}, EFI_HII_PACKAGE_END};

// Relies on the caller having made gHiiDatabase ready. FALSE means the GUID could not be read, and
// Guid is then left unset.
BOOLEAN PackageListGuidOf(EFI_HII_HANDLE Handle, EFI_GUID *Guid) {
  UINTN Size = 0;
  EFI_HII_PACKAGE_LIST_HEADER Probe;
  // With a size of 0 the expected answer is EFI_BUFFER_TOO_SMALL with Size filled in. A size
  // smaller than the list header is refused because the GUID is read from that header.
  if (gHiiDatabase->ExportPackageLists(gHiiDatabase, Handle, &Size, &Probe) != EFI_BUFFER_TOO_SMALL ||
      Size < sizeof(EFI_HII_PACKAGE_LIST_HEADER)) {
    return FALSE;
  }
  PoolPtr<EFI_HII_PACKAGE_LIST_HEADER> List(static_cast<EFI_HII_PACKAGE_LIST_HEADER *>(AllocatePool(Size)));
  if (!List || EFI_ERROR(gHiiDatabase->ExportPackageLists(gHiiDatabase, Handle, &Size, List.get()))) {
    return FALSE;
  }
  CopyGuid(Guid, &List->PackageListGuid);
  return TRUE;
}

}  // namespace

EFI_HII_HANDLE HiiAddPackages(const EFI_GUID *PackageListGuid, EFI_HANDLE DeviceHandle, ...) {
  if (PackageListGuid == NULL || !HiiProtocolsReady()) {
    return NULL;
  }
  VA_LIST Args;
  UINTN Length = 0;
  BOOLEAN Fits = TRUE;
  VA_START(Args, DeviceHandle);
  for (const VOID *Array; (Array = VA_ARG(Args, const VOID *)) != NULL;) {
    // Once one addition overflows, Fits stays FALSE and Length no longer matters.
    Fits = Fits && SafeAdd(Length, PackagesSize(Array), &Length);
  }
  VA_END(Args);
  if (!Fits || Length == 0) {
    return NULL;
  }
  // A size word of 44 gives 40 bytes of packages, so Total is 20 + 40 + 4 = 64.
  UINTN Total = sizeof(EFI_HII_PACKAGE_LIST_HEADER) + Length + sizeof(EFI_HII_PACKAGE_HEADER);
  // PackageLength has 32 bits. Length is tested too because Total itself could have wrapped for a
  // huge Length.
  if (Length > MAX_UINT32 || Total > MAX_UINT32) {
    return NULL;
  }
  PoolPtr<UINT8> List(static_cast<UINT8 *>(AllocateZeroPool(Total)));
  if (!List) {
    return NULL;
  }
  auto *Header = reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER *>(List.get());
  CopyGuid(&Header->PackageListGuid, PackageListGuid);
  Header->PackageLength = (UINT32)Total;
  UINT8 *Data = List.get() + sizeof(EFI_HII_PACKAGE_LIST_HEADER);
  // The arguments are walked a second time from the start, now to copy; both walks must use
  // PackagesSize so that the data fits Total.
  VA_START(Args, DeviceHandle);
  for (const VOID *Array; (Array = VA_ARG(Args, const VOID *)) != NULL;) {
    UINTN Size = PackagesSize(Array);
    CopyMem(Data, static_cast<const UINT8 *>(Array) + sizeof(UINT32), Size);
    Data += Size;
  }
  VA_END(Args);
  // Data now stands exactly one package header before the end of the buffer.
  CopyMem(Data, &kEndPackage, sizeof(kEndPackage));

  EFI_HII_HANDLE Handle = NULL;
  if (EFI_ERROR(gHiiDatabase->NewPackageList(gHiiDatabase, Header, DeviceHandle, &Handle))) {
    return NULL;
  }
  return Handle;
}

VOID HiiRemovePackages(EFI_HII_HANDLE HiiHandle) {
  if (HiiHandle != NULL && HiiProtocolsReady()) {
    gHiiDatabase->RemovePackageList(gHiiDatabase, HiiHandle);
  }
}

namespace {

// Every registered package list's handle, in the database's order, as a pool
// array closed by a NULL handle; NULL when there is none.
EFI_HII_HANDLE *AllHiiHandles(UINTN *Count) {
  *Count = 0;
  if (!HiiProtocolsReady()) {
    return NULL;
  }
  UINTN Size = 0;
  EFI_HII_HANDLE Probe;
  // An empty database does not answer EFI_BUFFER_TOO_SMALL, so it ends here as well.
  if (gHiiDatabase->ListPackageLists(gHiiDatabase, EFI_HII_PACKAGE_TYPE_ALL, NULL, &Size, &Probe) !=
      EFI_BUFFER_TOO_SMALL) {
    return NULL;
  }
  // One more slot for the closing NULL handle.
  UINTN Bytes;
  if (!SafeAdd(Size, sizeof(EFI_HII_HANDLE), &Bytes)) {
    return NULL;
  }
  PoolPtr<EFI_HII_HANDLE> Handles(static_cast<EFI_HII_HANDLE *>(AllocateZeroPool(Bytes)));
  if (!Handles || EFI_ERROR(gHiiDatabase->ListPackageLists(gHiiDatabase, EFI_HII_PACKAGE_TYPE_ALL, NULL, &Size,
                                                           Handles.get()))) {
    return NULL;
  }
  *Count = oq::Min(Size, Bytes - sizeof(EFI_HII_HANDLE)) / sizeof(EFI_HII_HANDLE);
  // The count is capped to the slots before the extra one, so this index is in range: with 8-byte
  // handles, Size 24 gives Bytes 32, a count of 3 and the NULL in slot 3.
  Handles[*Count] = NULL;
  return *Count > 0 ? Handles.release() : NULL;
}

// A list whose GUID cannot be read counts as no match and does not stop the search.
BOOLEAN IsUnderGuid(EFI_HII_HANDLE Handle, const EFI_GUID *PackageListGuid) {
  EFI_GUID Guid;
  return Handle != NULL && PackageListGuidOf(Handle, &Guid) && CompareGuid(&Guid, PackageListGuid);
}

}  // namespace

EFI_HII_HANDLE *HiiGetHiiHandles(const EFI_GUID *PackageListGuid) {
  UINTN Count;
  PoolPtr<EFI_HII_HANDLE> Handles(AllHiiHandles(&Count));
  if (!Handles || PackageListGuid == NULL) {
    return Handles.release();
  }
  UINTN Kept = 0;
  // Matches are moved to the front of the same array. Kept never exceeds I, so no unread handle is
  // overwritten: matches at 1 and 3 of 4 end up in slots 0 and 1, with NULL in slot 2.
  for (UINTN I = 0; I < Count; I++) {
    if (IsUnderGuid(Handles[I], PackageListGuid)) {
      Handles[Kept++] = Handles[I];
    }
  }
  if (Kept == 0) {
    return NULL;
  }
  Handles[Kept] = NULL;
  return Handles.release();
}

EFI_HII_HANDLE HiiFindPackageList(const EFI_GUID *PackageListGuid) {
  // Here a NULL GUID finds nothing, whereas HiiGetHiiHandles takes it as a request for all lists.
  if (PackageListGuid == NULL) {
    return NULL;
  }
  UINTN Count;
  PoolPtr<EFI_HII_HANDLE> Handles(AllHiiHandles(&Count));
  for (UINTN I = 0; Handles && I < Count; I++) {
    if (IsUnderGuid(Handles[I], PackageListGuid)) {
      return Handles[I];
    }
  }
  return NULL;
}
