// The answer of a self-encrypting drive to the TCG Level 0 Discovery
// (security protocol 1, ComID 1): a 48-byte header, then feature
// descriptors. Drives list them by feature code, so the TPer descriptor
// (16 bytes) comes first and the Locking descriptor starts at byte 64. Pure,
// so it is tested and fuzzed over plain bytes.
#pragma once

#include "Uefi.h"

// The query as EFI_STORAGE_SECURITY_COMMAND_PROTOCOL takes it: protocol 1,
// and ComID 0x0001 in the byte order the protocol passes on to the drive.
inline constexpr UINT8 TCG_SECURITY_PROTOCOL_DISCOVERY = 1;
inline constexpr UINT16 TCG_LEVEL0_DISCOVERY_COMID = 0x0100;
inline constexpr UINTN TCG_DISCOVERY_RESPONSE_SIZE = 512;
// 100 ns units: about 1.7 seconds.
inline constexpr UINT64 TCG_DISCOVERY_TIMEOUT = 0x1000000;

// The Locking descriptor's version nibble (byte 66, high nibble 1) and its
// feature byte (byte 68: bit 0 locking supported, bit 1 locking enabled).
inline constexpr UINTN TCG_LOCKING_VERSION_OFFSET = 66;
inline constexpr UINTN TCG_LOCKING_FEATURES_OFFSET = 68;
inline constexpr UINT8 TCG_LOCKING_SUPPORTED = 0x01;
inline constexpr UINT8 TCG_LOCKING_ENABLED = 0x02;

// TRUE when the response reports a version-1 Locking descriptor with
// locking supported and enabled. A response too short to hold byte 68 is
// FALSE.
BOOLEAN DiscoveryReportsLockingEnabled(const UINT8 *Response, UINTN Size);
