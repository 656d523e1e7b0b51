// Time stamps the platform takes around Penlow, from the processor's time
// stamp counter calibrated against the firmware's Stall: the time from
// Penlow's start to its first menu on screen is a figure of the benchmark.
#pragma once

#include "Uefi.h"

// Calibrates the counter; call once before the first stamp.
VOID TimestampsCalibrate();
// Microseconds since calibration.
UINT64 TimestampNowUs();

// Called just before Penlow is started (traces "penlow-start"), and by the
// menu renderer when it is called and after each menu is drawn; the first
// menu after a start traces the elapsed times to both.
VOID TimestampPenlowStarting();
VOID TimestampMenuCalled();
VOID TimestampMenuShown();
