// EFI_COMPONENT_NAME2_PROTOCOL (UEFI 2.10, section 11.5): the layout of
// EFI_COMPONENT_NAME_PROTOCOL with RFC 4646 language tags, e.g. "en-US".
#pragma once

#include "../Uefi.h"

// Serves driver and controller names to callers that use language tags. The slots match the older
// protocol, but the GUID and the C++ types are distinct, so an interface must be looked up and
// called as the form it was installed under.
#define EFI_COMPONENT_NAME2_PROTOCOL_GUID \
  { 0x6a7a5cff, 0xe8d9, 0x4f70, { 0xba, 0xda, 0x75, 0xab, 0x30, 0x25, 0xce, 0x14 } }

struct EFI_COMPONENT_NAME2_PROTOCOL;

typedef EFI_STATUS(EFIAPI *EFI_COMPONENT_NAME2_GET_DRIVER_NAME)(EFI_COMPONENT_NAME2_PROTOCOL *This,
                                                                CHAR8 *Language, CHAR16 **DriverName);
// A NULL ChildHandle asks about the controller itself. The returned string belongs to the driver
// and must not be freed.
typedef EFI_STATUS(EFIAPI *EFI_COMPONENT_NAME2_GET_CONTROLLER_NAME)(EFI_COMPONENT_NAME2_PROTOCOL *This,
                                                                    EFI_HANDLE ControllerHandle,
                                                                    EFI_HANDLE ChildHandle, CHAR8 *Language,
                                                                    CHAR16 **ControllerName);

struct EFI_COMPONENT_NAME2_PROTOCOL {
  EFI_COMPONENT_NAME2_GET_DRIVER_NAME GetDriverName;
  EFI_COMPONENT_NAME2_GET_CONTROLLER_NAME GetControllerName;
  // Tags are separated by semicolons, as in "en;fr", since their lengths vary; code that steps by
  // three characters would misread this list.
  CHAR8 *SupportedLanguages;
};
static_assert(offsetof(EFI_COMPONENT_NAME2_PROTOCOL, GetControllerName) == 8);
static_assert(offsetof(EFI_COMPONENT_NAME2_PROTOCOL, SupportedLanguages) == 16);
static_assert(sizeof(EFI_COMPONENT_NAME2_PROTOCOL) == 24);

inline EFI_GUID gEfiComponentName2ProtocolGuid = EFI_COMPONENT_NAME2_PROTOCOL_GUID;
