// The management engine's ASF watchdog timer, started and stopped with DMTF
// ASF 2.0 Management Control messages through MeMessageProtocol. The
// timeouts come unchanged from the platform HOB.
#pragma once

#include "Uefi.h"

// The platform HOB and the AMT policy both enable the watchdog.
BOOLEAN WatchdogEnabled();

// Each ends quietly when the watchdog is not enabled, the timeout is 0, or
// the engine is missing, not in normal mode or not ready.
VOID StartWatchdog(BOOLEAN Os);
VOID StopWatchdog();
