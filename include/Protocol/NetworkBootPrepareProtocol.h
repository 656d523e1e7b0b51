// NetworkBootPrepareProtocol: a platform hook that the boot manager library
// calls right before it boots a network option, so the platform can bring up
// what a network boot needs.
#pragma once

#include "Uefi.h"

#define NETWORK_BOOT_PREPARE_PROTOCOL_GUID { 0xd712fb9d, 0x82cc, 0x446a, { 0x82, 0xa7, 0x0d, 0x88, 0x78, 0x4f, 0x5d, 0x42 } }
inline EFI_GUID gNetworkBootPrepareProtocolGuid = NETWORK_BOOT_PREPARE_PROTOCOL_GUID;

// No arguments; the library does not use the result.
typedef EFI_STATUS(EFIAPI *NETWORK_BOOT_PREPARE)(VOID);

struct NetworkBootPrepareProtocol {
  NETWORK_BOOT_PREPARE PrepareNetworkBoot;  // slot 0
};
static_assert(offsetof(NetworkBootPrepareProtocol, PrepareNetworkBoot) == 0);
