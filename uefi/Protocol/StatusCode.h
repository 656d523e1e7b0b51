// The status code runtime protocol (PI 1.8, volume 2): the
// DXE-phase ReportStatusCode service.
#pragma once

#include "../Uefi.h"
#include "../StatusCode.h"

#define EFI_STATUS_CODE_RUNTIME_PROTOCOL_GUID \
  { 0xd2b2b828, 0x0826, 0x48a7, { 0xb3, 0xdf, 0x98, 0x3c, 0x00, 0x60, 0x24, 0xf0 } }

// Data may be NULL; when present it starts with EFI_STATUS_CODE_DATA and the
// record is HeaderSize + Size bytes long.
typedef EFI_STATUS(EFIAPI *EFI_REPORT_STATUS_CODE)(EFI_STATUS_CODE_TYPE Type, EFI_STATUS_CODE_VALUE Value,
                                                   UINT32 Instance, const EFI_GUID *CallerId,
                                                   EFI_STATUS_CODE_DATA *Data);

struct EFI_STATUS_CODE_PROTOCOL {
  EFI_REPORT_STATUS_CODE ReportStatusCode;
};
static_assert(sizeof(EFI_STATUS_CODE_PROTOCOL) == 8);

inline EFI_GUID gEfiStatusCodeRuntimeProtocolGuid = EFI_STATUS_CODE_RUNTIME_PROTOCOL_GUID;
