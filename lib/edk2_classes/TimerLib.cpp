#include "TimerLib.h"

#include "UefiBootServicesTableLib.h"

UINTN MicroSecondDelay(UINTN MicroSeconds) {
  if (gBS != NULL) {
    gBS->Stall(MicroSeconds);
  }
  return MicroSeconds;
}

// Stall counts whole microseconds; round up so a delay is never shortened.
UINTN NanoSecondDelay(UINTN NanoSeconds) {
  MicroSecondDelay(NanoSeconds / 1000 + (NanoSeconds % 1000 != 0 ? 1 : 0));
  return NanoSeconds;
}
