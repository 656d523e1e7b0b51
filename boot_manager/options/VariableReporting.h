// Variable writes of the boot manager library whose failures are reported as
// status codes: the library has no log, so a failed write is made visible to
// the platform's status code listeners under the image's caller identifier.
#pragma once

#include "Uefi.h"

// SetVariable; when it fails, reports error BOOT_CODE_VARIABLE_WRITE_ERROR
// with EDK II's set-variable status record (EDKII_SET_VARIABLE_STATUS, the
// name, then the data). Returns the SetVariable status either way, except
// that deleting a variable that does not exist is no failure: EFI_SUCCESS,
// nothing reported.
EFI_STATUS SetVariableReportingErrors(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 Attributes, UINTN Size,
                                      const VOID *Data);

// The same deletion with attributes 0, whatever attributes the variable was
// stored with.
EFI_STATUS DeleteVariableReportingErrors(const CHAR16 *Name, const EFI_GUID *Guid);
