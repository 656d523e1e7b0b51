#include "options/VariableReporting.h"

#include "BaseLib.h"
#include "BaseMemoryLib.h"
#include "MemoryAllocationLib.h"
#include "PoolPtr.h"
#include "ReportStatusCodeLib.h"
#include "UefiRuntimeServicesTableLib.h"
#include "boot/BootStatusCodes.h"
#include "image/CallerId.h"

namespace {

// A status code's extended data is limited to 16 bits of size together with
// its EFI_STATUS_CODE_DATA header.
constexpr UINTN kMaxExtendedData = MAX_UINT16 - sizeof(EFI_STATUS_CODE_DATA);

VOID ReportFailedWrite(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 Attributes, UINTN Size, const VOID *Data,
                       EFI_STATUS SetStatus) {
  UINTN NameSize = Name != NULL ? StrSize(Name) : 0;
  if (NameSize > kMaxExtendedData - sizeof(EDKII_SET_VARIABLE_STATUS)) {
    NameSize = 0;
  }
  // A large variable's data is cut so that the record still fits: the failure
  // stays visible, and DataSize says how much of the data the record holds.
  UINTN DataSize = Data != NULL ? Size : 0;
  UINTN Room = kMaxExtendedData - sizeof(EDKII_SET_VARIABLE_STATUS) - NameSize;
  if (DataSize > Room) {
    DataSize = Room;
  }
  UINTN RecordSize = sizeof(EDKII_SET_VARIABLE_STATUS) + NameSize + DataSize;
  PoolPtr<UINT8> Record(static_cast<UINT8 *>(AllocateZeroPool(RecordSize)));
  if (!Record) {
    return;
  }
  auto *Status = reinterpret_cast<EDKII_SET_VARIABLE_STATUS *>(Record.get());
  if (Guid != NULL) {
    CopyGuid(&Status->Guid, Guid);
  }
  Status->NameSize = NameSize;
  Status->DataSize = DataSize;
  Status->SetStatus = SetStatus;
  Status->Attributes = Attributes;
  CopyMem(Record.get() + sizeof(EDKII_SET_VARIABLE_STATUS), Name, NameSize);
  CopyMem(Record.get() + sizeof(EDKII_SET_VARIABLE_STATUS) + NameSize, Data, DataSize);
  ReportStatusCodeEx(VARIABLE_WRITE_ERROR_CODE, BOOT_CODE_VARIABLE_WRITE_ERROR, 0, BootManagerCallerId(),
                     &gEdkiiStatusCodeDataTypeVariableGuid, Record.get(), RecordSize);
}

// A write that deletes (UEFI 2.10, section 8.2: no data, or no access
// attribute, without EFI_VARIABLE_APPEND_WRITE).
BOOLEAN IsDeletion(UINT32 Attributes, UINTN Size) {
  constexpr UINT32 kAccess = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
  return (Attributes & EFI_VARIABLE_APPEND_WRITE) == 0 && (Size == 0 || (Attributes & kAccess) == 0);
}

}  // namespace

EFI_STATUS SetVariableReportingErrors(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 Attributes, UINTN Size,
                                      const VOID *Data) {
  EFI_STATUS Status = gRT->SetVariable(const_cast<CHAR16 *>(Name), const_cast<EFI_GUID *>(Guid), Attributes, Size,
                                       const_cast<VOID *>(Data));
  // Firmware answers the deletion of a variable that does not exist with
  // EFI_NOT_FOUND; the variable is gone, as the caller wants (a BootNext
  // listed twice is deleted by the first of its two boots, say).
  if (Status == EFI_NOT_FOUND && IsDeletion(Attributes, Size)) {
    return EFI_SUCCESS;
  }
  if (EFI_ERROR(Status)) {
    ReportFailedWrite(Name, Guid, Attributes, Size, Data, Status);
  }
  return Status;
}

EFI_STATUS DeleteVariableReportingErrors(const CHAR16 *Name, const EFI_GUID *Guid) {
  return SetVariableReportingErrors(Name, Guid, 0, 0, NULL);
}
