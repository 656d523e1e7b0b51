// AmtStateProtocol: the management engine's AMT state as the platform's ME
// driver reports it (boot requests from the remote console, SOL, keyboard
// lock, Secure Boot enforcement). Tarvik caches the interface and answers
// its MeBootProtocol queries and its own decisions from it.
#pragma once

#include "Uefi.h"

#define AMT_STATE_PROTOCOL_GUID { 0xd25dc167, 0xeb6a, 0x432d, { 0x65, 0x91, 0xbf, 0x80, 0x29, 0xb0, 0x05, 0xbb } }
inline EFI_GUID gAmtStateProtocolGuid = AMT_STATE_PROTOCOL_GUID;

struct AmtStateProtocol;

// Every query writes its answer to *Result. Tarvik presets *Result to FALSE,
// ignores the status and uses *Result.
typedef EFI_STATUS(EFIAPI *AMT_STATE_QUERY)(AmtStateProtocol *This, BOOLEAN *Result);

// The slots Tarvik calls; the others are the ME driver's.
struct AmtStateProtocol {
  VOID *Reserved0[2];
  AMT_STATE_QUERY UsbrBootRequested;  // 2: boot from the USB-redirection device
  VOID *Reserved3;
  AMT_STATE_QUERY SecureBootEnforced;  // 4: Secure Boot must stay on
  VOID *Reserved5;
  AMT_STATE_QUERY MenuRequested;          // 6: show the Startup Menu
  AMT_STATE_QUERY PauseRequested;         // 7: wait for a key before booting
  AMT_STATE_QUERY HotkeysSuppressed;      // 8
  AMT_STATE_QUERY StateQuery9;            // 9
  AMT_STATE_QUERY KeyboardLockRequested;  // 10
  VOID *Reserved11;
  AMT_STATE_QUERY SolRequested;  // 12: Serial-over-LAN console requested
};
static_assert(offsetof(AmtStateProtocol, UsbrBootRequested) == 2 * sizeof(VOID *));
static_assert(offsetof(AmtStateProtocol, SecureBootEnforced) == 4 * sizeof(VOID *));
static_assert(offsetof(AmtStateProtocol, MenuRequested) == 6 * sizeof(VOID *));
static_assert(offsetof(AmtStateProtocol, PauseRequested) == 7 * sizeof(VOID *));
static_assert(offsetof(AmtStateProtocol, HotkeysSuppressed) == 8 * sizeof(VOID *));
static_assert(offsetof(AmtStateProtocol, StateQuery9) == 9 * sizeof(VOID *));
static_assert(offsetof(AmtStateProtocol, KeyboardLockRequested) == 10 * sizeof(VOID *));
static_assert(offsetof(AmtStateProtocol, SolRequested) == 12 * sizeof(VOID *));

// The queries Tarvik calls, by name: for the components that answer or
// script them (the reference platform's engine, the simulator's stand-in).
enum class AmtQuery : UINT8 {
  UsbrBootRequested,
  SecureBootEnforced,
  MenuRequested,
  PauseRequested,
  HotkeysSuppressed,
  StateQuery9,
  KeyboardLockRequested,
  SolRequested,
  Count
};
