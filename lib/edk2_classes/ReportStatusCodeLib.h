// Status-code reporting through the status code runtime protocol (PI 1.8,
// volume 2, section 14.2), with EDK II's ReportStatusCodeEx signature. Each
// image reports under its own caller identifier GUID, which it passes
// explicitly (there is no per-module gEfiCallerIdGuid here).
#pragma once

#include "Protocol/StatusCode.h"
#include "StatusCode.h"
#include "Uefi.h"

// Reports (Type, Value) for Instance from CallerId. With ExtendedData, the
// data goes out behind an EFI_STATUS_CODE_DATA header whose Type is
// ExtendedDataGuid (EFI_STATUS_CODE_SPECIFIC_DATA_GUID when NULL). The
// protocol is located on first use and cached. EFI_UNSUPPORTED when the
// protocol is missing or the data does not fit the record's 16-bit size.
EFI_STATUS ReportStatusCodeEx(EFI_STATUS_CODE_TYPE Type, EFI_STATUS_CODE_VALUE Value, UINT32 Instance,
                              const EFI_GUID *CallerId, const EFI_GUID *ExtendedDataGuid, const VOID *ExtendedData,
                              UINTN ExtendedDataSize);

// (Type, Value) without extended data.
EFI_STATUS ReportStatusCodeWithCallerId(EFI_STATUS_CODE_TYPE Type, EFI_STATUS_CODE_VALUE Value,
                                        const EFI_GUID *CallerId);
