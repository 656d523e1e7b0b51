// The status codes of the boot routine (PI 1.8, volume 3, section 6.7.2 for
// the DXE boot-service driver codes; operations from 0x8000 are OEM defined).
// Only progress and error codes are sent, always with the image's caller
// identifier.
#pragma once

#include "StatusCode.h"

#define BOOT_PROGRESS_CODE EFI_PROGRESS_CODE
#define BOOT_ERROR_CODE (EFI_ERROR_CODE | EFI_ERROR_MINOR)
// A failed variable write goes out without a severity.
#define VARIABLE_WRITE_ERROR_CODE EFI_ERROR_CODE

// The option is not a firmware-volume file: the ready-to-boot signal follows.
#define BOOT_CODE_READY_TO_BOOT (EFI_SOFTWARE_DXE_BS_DRIVER | EFI_SW_DXE_BS_PC_READY_TO_BOOT_EVENT)
// The option's file cannot be found or read, or LoadImage failed.
#define BOOT_CODE_LOAD_ERROR (EFI_SOFTWARE_DXE_BS_DRIVER | EFI_SW_DXE_BS_EC_BOOT_OPTION_LOAD_ERROR)
// StartImage returned an error.
#define BOOT_CODE_START_ERROR (EFI_SOFTWARE_DXE_BS_DRIVER | EFI_SW_DXE_BS_EC_BOOT_OPTION_FAILED)
#define BOOT_CODE_BEFORE_LOAD_IMAGE (EFI_SOFTWARE_DXE_BS_DRIVER | EFI_OEM_SPECIFIC | 0x0000)
#define BOOT_CODE_BEFORE_START_IMAGE (EFI_SOFTWARE_DXE_BS_DRIVER | EFI_OEM_SPECIFIC | 0x0001)
// A variable write of SetVariableReportingErrors failed; the extended data
// is an EDKII_SET_VARIABLE_STATUS record.
#define BOOT_CODE_VARIABLE_WRITE_ERROR (EFI_SOFTWARE_DXE_BS_DRIVER | EFI_OEM_SPECIFIC | 0x0002)

static_assert(BOOT_ERROR_CODE == 0x40000002);
static_assert(BOOT_CODE_READY_TO_BOOT == 0x03051001);
static_assert(BOOT_CODE_LOAD_ERROR == 0x03051002);
static_assert(BOOT_CODE_START_ERROR == 0x03051003);
static_assert(BOOT_CODE_BEFORE_LOAD_IMAGE == 0x03058000);
static_assert(BOOT_CODE_BEFORE_START_IMAGE == 0x03058001);
static_assert(BOOT_CODE_VARIABLE_WRITE_ERROR == 0x03058002);
