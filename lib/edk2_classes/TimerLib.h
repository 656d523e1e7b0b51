// Delays with EDK II's TimerLib names, through gBS->Stall.
#pragma once

#include "Uefi.h"

UINTN MicroSecondDelay(UINTN MicroSeconds);
UINTN NanoSecondDelay(UINTN NanoSeconds);
