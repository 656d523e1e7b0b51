// The records of fuzz_tarvik_start's input (after the shared ones of
// FuzzMachine.h), for the fuzzer and the seed maker.
//
//   0x10 AMT state         query (0-7, AmtQuery's order), value
//   0x11 AMT answer        query, answer (0 success, else a failure), value written (0xFF none)
//   0x12 ASF record        the 13 bytes GetBootOptions hands out
//   0x13 ASF answer        answer
//   0x14 engine state      mode u32, status u32
//   0x15 engine answer     which (0 mode, 1 status, 2 send), answer
//   0x16 policy table      the table's bytes
//   0x17 LPC bridge        device ID u16
//   0x18 CMOS byte         index u8, value u8 (upper bank)
//   0x19 absent            mask: 1 AMT state, 2 ASF, 4 engine messages, 8 policy, 0x10 access check,
//                          0x20 unlock policy, 0x40 boot-mode query, 0x80 USB port filter;
//                          second byte: 1 hook table, 2 HII database, 4 console, 8 ConIn keyboard
//   0x1A access answer     boot access?, answer
//   0x1B unlock answer     permitted
//   0x1C boot-mode answer  answer, value u32
//   0x1D medium            kind (0 the USB-redirection port, 1 a SATA disk, 2 a USB stick), removable?,
//                          answer of its loader (\EFI\BOOT\BOOTX64.EFI)
//   0x1E legacy BIOS       HDD count u8, then BBS entries as stored
//   0x1F refresh marker    (present: the boot option refresh may run)
//   0x20 operation         kind (TarvikOperation), then its arguments:
//          Initialize; GetData type u8, handle selector; Control type u8; Query slot u8 (3-10);
//          RemoteBoot; GetPromptString first index u8; HandleHotkey key (scan u16, char u16, shift u32,
//          toggle u8, none?); GetHotkeyList; Publish marker (0 MEBx ready, 1 watchdog stop, 2 console
//          setup); Keyboard arrives (0 PS/2, 1 USB); Key press keyboard u8, key; Extension callback
//          (0 F4, 1 F6); RegisterMeHotkeys; USB admission port u8, none?, interface descriptor (9 bytes, zero-filled);
//          Advance time u16 (milliseconds); Hooks mask u16 (bit n: the n-th hook in the boot manager's
//          order, TarvikHook), option-ROM switches u8 (1 enable stored, 2 storage, 4 others).
#pragma once

#include <cstdint>

namespace fuzz::tarvik {

enum : uint8_t {
  kTagAmtState = 0x10,
  kTagAmtAnswer = 0x11,
  kTagAsfRecord = 0x12,
  kTagAsfAnswer = 0x13,
  kTagEngineState = 0x14,
  kTagEngineAnswer = 0x15,
  kTagPolicyTable = 0x16,
  kTagLpcBridge = 0x17,
  kTagCmosByte = 0x18,
  kTagAbsent = 0x19,
  kTagAccessAnswer = 0x1A,
  kTagUnlockAnswer = 0x1B,
  kTagBootModeAnswer = 0x1C,
  kTagMedium = 0x1D,
  kTagLegacyBios = 0x1E,
  kTagRefreshMarker = 0x1F,
  kTagOperation = 0x20,
};

enum TarvikOperation : uint8_t {
  kOpInitialize = 0,
  kOpGetData,
  kOpControl,
  kOpQuery,
  kOpRemoteBoot,
  kOpGetPromptString,
  kOpHandleHotkey,
  kOpGetHotkeyList,
  kOpPublishMarker,
  kOpKeyboardArrives,
  kOpKeyPress,
  kOpExtensionCallback,
  kOpRegisterMeHotkeys,
  kOpUsbAdmission,
  kOpAdvanceTime,
  kOpHooks,
  kOperations,
};

// The table's hooks in the order the platform boot manager calls them: the
// console hooks while drivers connect, the boot screen's, then the engine's
// boot requests.
enum TarvikHook : uint8_t {
  kHookInstallStoredOptionRoms = 0,
  kHookDispatchAddInOptionRoms,
  kHookNothing,
  kHookPrepareMeConsoles,
  kHookRegisterMeHotkeys,
  kHookReportMeFirmwareState,
  kHookSelectSolTextMode,
  kHookMeBootRequestAbsent,
  kHookQueryMenuRequest,
  kHookRunMeBootRequests,
  kHooks,
};
inline constexpr uint16_t kAllHooks = (1u << kHooks) - 1;

}  // namespace fuzz::tarvik
