// EFI_STORAGE_SECURITY_COMMAND_PROTOCOL (UEFI 2.10, chapter 13): the
// SECURITY PROTOCOL IN / OUT commands of a storage device. Timeout is in
// 100 ns units, 0 meaning wait indefinitely.
#pragma once

#include "../Uefi.h"

// Declares the two-entry table through which a caller exchanges security protocol payloads with a
// storage device. Both calls take the same leading arguments, which name the medium, the time
// limit and the security protocol; they differ in the direction of the payload. The asserts keep
// the receive entry first and the send entry second.
#define EFI_STORAGE_SECURITY_COMMAND_PROTOCOL_GUID \
  { 0xc88b0b6d, 0x0dfc, 0x49a7, { 0x9c, 0xb4, 0x49, 0x07, 0x4b, 0x4c, 0x3a, 0x78 } }

struct EFI_STORAGE_SECURITY_COMMAND_PROTOCOL;

// PayloadBufferSize is the capacity of the buffer in bytes, while PayloadTransferSize reports how
// much arrived, so read only that many bytes after a successful call.
typedef EFI_STATUS(EFIAPI *EFI_STORAGE_SECURITY_RECEIVE_DATA)(EFI_STORAGE_SECURITY_COMMAND_PROTOCOL *This,
                                                              UINT32 MediaId, UINT64 Timeout,
                                                              UINT8 SecurityProtocolId,
                                                              UINT16 SecurityProtocolSpecificData,
                                                              UINTN PayloadBufferSize, VOID *PayloadBuffer,
                                                              UINTN *PayloadTransferSize);
// There is no transferred-size output here: PayloadBufferSize is itself the number of bytes to
// send.
typedef EFI_STATUS(EFIAPI *EFI_STORAGE_SECURITY_SEND_DATA)(EFI_STORAGE_SECURITY_COMMAND_PROTOCOL *This,
                                                           UINT32 MediaId, UINT64 Timeout,
                                                           UINT8 SecurityProtocolId,
                                                           UINT16 SecurityProtocolSpecificData,
                                                           UINTN PayloadBufferSize, VOID *PayloadBuffer);

struct EFI_STORAGE_SECURITY_COMMAND_PROTOCOL {
  EFI_STORAGE_SECURITY_RECEIVE_DATA ReceiveData;
  EFI_STORAGE_SECURITY_SEND_DATA SendData;
};
static_assert(offsetof(EFI_STORAGE_SECURITY_COMMAND_PROTOCOL, SendData) == 8);
static_assert(sizeof(EFI_STORAGE_SECURITY_COMMAND_PROTOCOL) == 16);

inline EFI_GUID gEfiStorageSecurityCommandProtocolGuid = EFI_STORAGE_SECURITY_COMMAND_PROTOCOL_GUID;
