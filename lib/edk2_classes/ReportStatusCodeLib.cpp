/*
 * Sends status codes to the status code runtime protocol, whose pointer is looked up on demand and
 * shared by all calls. Reports without extended data are passed straight on; with data, a header
 * and payload are first joined in one pool block.
 */
#include "ReportStatusCodeLib.h"

#include "BaseMemoryLib.h"
#include "LibConstructors.h"
#include "MemoryAllocationLib.h"
#include "PoolPtr.h"
#include "ProtocolLookup.h"
#include "UefiBootServicesTableLib.h"

namespace {

EFI_STATUS_CODE_PROTOCOL *gStatusCode;

// While the pointer is still NULL each call looks again, so a protocol installed after an early
// report can still be found.
EFI_STATUS_CODE_PROTOCOL *StatusCodeProtocol() {
  if (gStatusCode == NULL && gBS != NULL) {
    gStatusCode = LocateInterface<EFI_STATUS_CODE_PROTOCOL>(&gEfiStatusCodeRuntimeProtocolGuid);
  }
  return gStatusCode;
}

}  // namespace

VOID ReportStatusCodeLibConstructor() { gStatusCode = NULL; }

EFI_STATUS ReportStatusCodeEx(EFI_STATUS_CODE_TYPE Type, EFI_STATUS_CODE_VALUE Value, UINT32 Instance,
                              const EFI_GUID *CallerId, const EFI_GUID *ExtendedDataGuid, const VOID *ExtendedData,
                              UINTN ExtendedDataSize) {
  // Data and size go together: a pointer with size 0, or a size without a pointer, is refused.
  if ((ExtendedData == NULL) != (ExtendedDataSize == 0)) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_STATUS_CODE_PROTOCOL *Protocol = StatusCodeProtocol();
  if (Protocol == NULL) {
    return EFI_UNSUPPORTED;
  }
  if (ExtendedData == NULL) {
    return Protocol->ReportStatusCode(Type, Value, Instance, CallerId, NULL);
  }
  // The header's Size field is a UINT16, so 65535 bytes is the largest payload; the cast below
  // would cut a larger count.
  if (ExtendedDataSize > MAX_UINT16) {
    return EFI_UNSUPPORTED;
  }
  PoolPtr<UINT8> Record(static_cast<UINT8 *>(AllocatePool(sizeof(EFI_STATUS_CODE_DATA) + ExtendedDataSize)));
  if (!Record) {
    return EFI_OUT_OF_RESOURCES;
  }
  auto *Header = reinterpret_cast<EFI_STATUS_CODE_DATA *>(Record.get());
  Header->HeaderSize = sizeof(EFI_STATUS_CODE_DATA);
  Header->Size = (UINT16)ExtendedDataSize;
  CopyGuid(&Header->Type, ExtendedDataGuid != NULL ? ExtendedDataGuid : &gEfiStatusCodeSpecificDataGuid);
  // Header + 1 is the first byte behind the header. Size counts this payload only, not the header.
  CopyMem(Header + 1, ExtendedData, ExtendedDataSize);
  return Protocol->ReportStatusCode(Type, Value, Instance, CallerId, Header);
}

EFI_STATUS ReportStatusCodeWithCallerId(EFI_STATUS_CODE_TYPE Type, EFI_STATUS_CODE_VALUE Value,
                                        const EFI_GUID *CallerId) {
  return ReportStatusCodeEx(Type, Value, 0, CallerId, NULL, NULL, 0);
}
