#include "SpaceKeyInjection.h"

#include "IoLib.h"
#include "TimerLib.h"

namespace {

// Polls the status port until Busy reads clear, stalling between reads,
// then writes Value to Port.
EFI_STATUS WriteWhenClear(UINT8 Busy, UINT16 Port, UINT8 Value) {
  UINT8 Status = IoRead8(I8042_STATUS_PORT);
  for (UINTN Polls = 0; (Status & Busy) != 0; Polls++) {
    if (Polls == I8042_POLL_LIMIT) {
      return EFI_TIMEOUT;
    }
    MicroSecondDelay(I8042_POLL_STALL_MICROSECONDS);
    Status = IoRead8(I8042_STATUS_PORT);
  }
  IoWrite8(Port, Value);
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS WriteKeyboardOutputCommand() {
  return WriteWhenClear(I8042_STATUS_OUTPUT_FULL, I8042_STATUS_PORT, I8042_WRITE_KEYBOARD_OUTPUT);
}

EFI_STATUS WriteSpaceMakeCode() {
  return WriteWhenClear(I8042_STATUS_INPUT_FULL, I8042_DATA_PORT, SCAN_CODE_SET_1_SPACE);
}

VOID InjectSpaceKey() {
  // A controller that never drains costs the key, not the boot.
  WriteKeyboardOutputCommand();
  WriteSpaceMakeCode();
}
