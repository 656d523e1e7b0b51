// MeMessageProtocol: the platform's channel to the management engine
// firmware. Tarvik asks it for the engine's mode and status before it uses
// the engine, and sends the ASF watchdog messages (AsfMessages.h) through it.
// Its functions take no interface pointer.
#pragma once

#include "Uefi.h"

#define ME_MESSAGE_PROTOCOL_GUID { 0x3c7bc880, 0x41f8, 0x4869, { 0xae, 0xfc, 0x87, 0x0a, 0x3e, 0xd2, 0x82, 0x99 } }
inline EFI_GUID gMeMessageProtocolGuid = ME_MESSAGE_PROTOCOL_GUID;

// Sends Length bytes unchanged. Tarvik passes Reserved = 0 and the two
// routing bytes ME_MESSAGE_ROUTE_ASF_1 and ME_MESSAGE_ROUTE_ASF_2, whose
// meaning is the protocol's.
typedef EFI_STATUS(EFIAPI *ME_MESSAGE_SEND)(UINT32 Reserved, VOID *Message, UINT32 Length, UINT8 Route1,
                                            UINT8 Route2);
typedef EFI_STATUS(EFIAPI *ME_MESSAGE_GET_STATUS)(UINT32 *Status);
typedef EFI_STATUS(EFIAPI *ME_MESSAGE_GET_MODE)(UINT32 *Mode);

struct MeMessageProtocol {
  VOID *Reserved0[2];
  ME_MESSAGE_SEND SendMessage;  // slot 2
  VOID *Reserved3[4];
  ME_MESSAGE_GET_STATUS GetMeStatus;  // slot 7
  ME_MESSAGE_GET_MODE GetMeMode;      // slot 8
};
static_assert(offsetof(MeMessageProtocol, SendMessage) == 2 * sizeof(VOID *));
static_assert(offsetof(MeMessageProtocol, GetMeStatus) == 7 * sizeof(VOID *));
static_assert(offsetof(MeMessageProtocol, GetMeMode) == 8 * sizeof(VOID *));

inline constexpr UINT8 ME_MESSAGE_ROUTE_ASF_1 = 1;
inline constexpr UINT8 ME_MESSAGE_ROUTE_ASF_2 = 2;

// The mode GetMeMode reports for an engine in normal operation.
inline constexpr UINT32 ME_MODE_NORMAL = 0;
