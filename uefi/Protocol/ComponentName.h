// EFI_COMPONENT_NAME_PROTOCOL, the EFI 1.10 form kept by older drivers: the
// languages are ISO 639-2 three-letter codes, e.g. "eng".
#pragma once

#include "../Uefi.h"

// Lets a driver report readable names for itself and for the controllers it manages. A caller
// picks a code from SupportedLanguages and passes it to one of the two functions, which hand back
// a pointer to a string that stays the driver's property.
#define EFI_COMPONENT_NAME_PROTOCOL_GUID \
  { 0x107a772c, 0xd5e1, 0x11d4, { 0x9a, 0x46, 0x00, 0x90, 0x27, 0x3f, 0xc1, 0x4d } }

struct EFI_COMPONENT_NAME_PROTOCOL;

typedef EFI_STATUS(EFIAPI *EFI_COMPONENT_NAME_GET_DRIVER_NAME)(EFI_COMPONENT_NAME_PROTOCOL *This, CHAR8 *Language,
                                                               CHAR16 **DriverName);
// ChildHandle is NULL to ask for the name of the controller itself, or a child's handle to ask for
// that child.
typedef EFI_STATUS(EFIAPI *EFI_COMPONENT_NAME_GET_CONTROLLER_NAME)(EFI_COMPONENT_NAME_PROTOCOL *This,
                                                                   EFI_HANDLE ControllerHandle,
                                                                   EFI_HANDLE ChildHandle, CHAR8 *Language,
                                                                   CHAR16 **ControllerName);

struct EFI_COMPONENT_NAME_PROTOCOL {
  EFI_COMPONENT_NAME_GET_DRIVER_NAME GetDriverName;
  EFI_COMPONENT_NAME_GET_CONTROLLER_NAME GetControllerName;
  // Codes stand back to back without a separator, so "engfra" is read in steps of three
  // characters.
  CHAR8 *SupportedLanguages;
};
static_assert(offsetof(EFI_COMPONENT_NAME_PROTOCOL, GetControllerName) == 8);
static_assert(offsetof(EFI_COMPONENT_NAME_PROTOCOL, SupportedLanguages) == 16);
static_assert(sizeof(EFI_COMPONENT_NAME_PROTOCOL) == 24);

inline EFI_GUID gEfiComponentNameProtocolGuid = EFI_COMPONENT_NAME_PROTOCOL_GUID;
