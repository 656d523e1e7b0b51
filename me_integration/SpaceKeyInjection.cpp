#include "SpaceKeyInjection.h"

#include "IoLib.h"
#include "TimerLib.h"

namespace {

// Polls the status port until Busy reads clear, stalling between reads.
EFI_STATUS WaitUntilClear(UINT8 Busy) {
  UINT8 Status = IoRead8(I8042_STATUS_PORT);
  for (UINTN Polls = 0; (Status & Busy) != 0; Polls++) {
    if (Polls == I8042_POLL_LIMIT) {
      return EFI_TIMEOUT;
    }
    MicroSecondDelay(I8042_POLL_STALL_MICROSECONDS);
    Status = IoRead8(I8042_STATUS_PORT);
  }
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS WriteKeyboardOutputCommand() {
  EFI_STATUS Status = WaitUntilClear(I8042_STATUS_OUTPUT_FULL);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  IoWrite8(I8042_STATUS_PORT, I8042_WRITE_KEYBOARD_OUTPUT);
  return EFI_SUCCESS;
}

EFI_STATUS WriteSpaceMakeCode() {
  EFI_STATUS Status = WaitUntilClear(I8042_STATUS_INPUT_FULL);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  IoWrite8(I8042_DATA_PORT, SCAN_CODE_SET_1_SPACE);
  return EFI_SUCCESS;
}

VOID InjectSpaceKey() {
  // A controller that never drains costs the key, not the boot.
  WriteKeyboardOutputCommand();
  WriteSpaceMakeCode();
}
