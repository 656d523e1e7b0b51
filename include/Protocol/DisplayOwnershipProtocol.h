// DisplayOwnershipProtocol: arbitrates the screen between firmware
// components. The boot manager library acquires the display before it draws a
// dialog or starts the pre-boot authentication application and releases it
// afterwards, naming itself by the image's caller identifier GUID.
#pragma once

#include "Uefi.h"

#define DISPLAY_OWNERSHIP_PROTOCOL_GUID { 0x73c12846, 0x1516, 0x4ef7, { 0xb0, 0x03, 0xe0, 0x69, 0x33, 0x24, 0x90, 0x2e } }
inline EFI_GUID gDisplayOwnershipProtocolGuid = DISPLAY_OWNERSHIP_PROTOCOL_GUID;

// The library does not use the results.
typedef EFI_STATUS(EFIAPI *DISPLAY_OWNERSHIP_ACQUIRE)(EFI_GUID *Caller);
typedef EFI_STATUS(EFIAPI *DISPLAY_OWNERSHIP_RELEASE)(EFI_GUID *Caller);

struct DisplayOwnershipProtocol {
  DISPLAY_OWNERSHIP_ACQUIRE AcquireDisplay;  // slot 0
  DISPLAY_OWNERSHIP_RELEASE ReleaseDisplay;  // slot 1
};
static_assert(offsetof(DisplayOwnershipProtocol, AcquireDisplay) == 0);
static_assert(offsetof(DisplayOwnershipProtocol, ReleaseDisplay) == 8);
