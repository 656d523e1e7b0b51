#include "Timestamps.h"

#include "Trace.h"
#include "UefiBootServicesTableLib.h"

namespace {

constexpr UINTN CALIBRATION_US = 20000;

constinit UINT64 gOrigin = 0;
constinit UINT64 gTicksPerMs = 0;
constinit UINT64 gPenlowStartUs = 0;
constinit UINT64 gMenuCalledUs = 0;
constinit BOOLEAN gMenuPending = FALSE;

UINT64 Ticks() { return __builtin_ia32_rdtsc(); }

}  // namespace

VOID TimestampsCalibrate() {
  UINT64 Before = Ticks();
  gBS->Stall(CALIBRATION_US);
  UINT64 Elapsed = Ticks() - Before;
  gTicksPerMs = Elapsed / (CALIBRATION_US / 1000);
  if (gTicksPerMs == 0) {
    gTicksPerMs = 1;
  }
  gOrigin = Ticks();
  TraceLine Line("timestamps");
  Line.Number("ticks-per-ms", gTicksPerMs);
  Line.Emit();
}

UINT64 TimestampNowUs() {
  if (gTicksPerMs == 0) {
    return 0;
  }
  return (Ticks() - gOrigin) * 1000 / gTicksPerMs;
}

VOID TimestampPenlowStarting() {
  // Read back on the host as it arrives: the benchmark times Penlow from
  // this line to its menu on the console, as it times OVMF's front page from
  // the boot manager's "starting" line.
  TraceLine Line("penlow-start");
  Line.Emit();
  gPenlowStartUs = TimestampNowUs();
  gMenuCalledUs = 0;
  gMenuPending = TRUE;
}

VOID TimestampMenuCalled() {
  if (gMenuPending && gMenuCalledUs == 0) {
    gMenuCalledUs = TimestampNowUs();
  }
}

VOID TimestampMenuShown() {
  if (!gMenuPending) {
    return;
  }
  gMenuPending = FALSE;
  TraceLine Line("timing");
  Line.Number("penlow-start-to-menu-us", TimestampNowUs() - gPenlowStartUs);
  // Penlow's own share: its start-up, the menu built and the display mode
  // set, up to its call of the renderer; the rest is the drawing.
  Line.Number("penlow-start-to-menu-call-us", gMenuCalledUs - gPenlowStartUs);
  Line.Emit();
}
