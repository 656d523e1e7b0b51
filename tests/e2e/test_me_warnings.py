#!/usr/bin/env python3
"""The management engine's firmware-state warnings on OVMF, shown by
Tarvik's ReportMeFirmwareState hook through the console's OutputString.

QEMU has no PCI Express configuration window at 0xF8000000, where Tarvik
reads the ME's PCI function (OVMF's window is elsewhere, and reads there
give 0): the platform maps a page of its own at 0xF80B0000 with the
scenario's device ID and firmware status register.

- Mode 5 with the function hidden (device ID 0xFFFF): the status comes from
  MeStatusHob, and the HMRFPO text is shown, alone. The engine's pause
  keeps it on the screen for the screenshot.
- Mode 4 (production mode) in the function's register without unlock
  permission: the text, then five seconds (on the machine's clock, from the
  hook's call to the reset), then the machine powers off and QEMU ends.

  test_me_warnings.py BUILD_DIR [--screenshots DIR]
"""

import unittest

import platform_vm
import screens
from platform_vm import PlatformRun

HMRFPO = "HMRFPO Enable MEI. To lock ME, do global reset or remove AC & DC then boot after updating ME."
UNLOCK_FORBIDDEN = "ME Unlock is forbidden in production mode."
OTHER_TEXTS = ["WARNING!! - Machine is not in committed state!", "Soft Temporary Disable", "HDA_SDO"]
STALL_US = 5_000_000
# The machine's clock is calibrated against the firmware's Stall under
# software emulation: a loaded host shifts it by a few percent.
STALL_TOLERANCE_US = 1_000_000


def one_line(text: str) -> str:
    """The serial terminal wraps at 80 columns."""
    return text.replace("\r", "").replace("\n", "")


class MeWarnings(unittest.TestCase):
    def test_mode_5_shows_the_hmrfpo_text(self):
        with PlatformRun("me-hmrfpo", platform_vm.ARGS.build, "me_hmrfpo") as run:
            mapped = run.wait_for("me-pci-function")
            self.assertEqual((mapped.get("status"), mapped.get("device-id")), ("Success", "0xFFFF"))
            self.assertEqual(run.wait_for("hook", name="ReportMeFirmwareState").get("status"), "Not Found")
            run.wait_for("hook-call", name="RunMeBootRequests")
            run.wait_serial(HMRFPO[:60])
            serial = one_line(run.serial())
            self.assertIn(HMRFPO, serial)
            for other in OTHER_TEXTS:
                self.assertNotIn(other, serial)
            width, height, rgb = run.screenshot_for_docs("me-warning")
            self.assertIsNotNone(screens.margins(width, height, rgb), "the warning is on the screen")
            run.keys("spc")
            run.wait_for("menu", kind="hotkey")

    def test_mode_4_without_unlock_powers_off_after_five_seconds(self):
        with PlatformRun("me-unlock-forbidden", platform_vm.ARGS.build, "me_unlock_forbidden") as run:
            mapped = run.wait_for("me-pci-function")
            self.assertEqual((mapped.get("status"), mapped.get("firmware-status")), ("Success", "0x40000"))
            called = run.wait_for("hook-call", name="ReportMeFirmwareState")
            reset = run.wait_for("reset")
            self.assertEqual(reset.get("type"), "shutdown")
            waited = int(reset.get("at-us")) - int(called.get("at-us"))
            self.assertLess(abs(waited - STALL_US), STALL_TOLERANCE_US, waited)
            self.assertEqual(run.wait_exit(), 0)
            serial = one_line(run.serial())
            self.assertIn(UNLOCK_FORBIDDEN, serial)
            for other in OTHER_TEXTS:
                self.assertNotIn(other, serial)
            self.assertEqual([e for e in run.events() if e.name == "hook" and e.get("name") == "ReportMeFirmwareState"],
                             [], "the hook never came back")


if __name__ == "__main__":
    platform_vm.main()
