#!/usr/bin/env python3
"""The management engine's ASF watchdog on OVMF: the exact DMTF ASF 2.0
messages that reach the engine's MeMessageProtocol, as the engine driver
writes them to the trace. The BIOS watchdog starts (timeout 0x012C from the
platform HOB, event source 0x00, event data 2 0x02) when the platform asks
after Tarvik's start; it stops (0x02 0x02 0x14 0x10) only when
WatchdogStopTrigger is installed, at each installation; before the boot goes
on, the OS watchdog starts (timeout 0x0258, source 0x48, data 0x04).

  test_me_watchdog.py BUILD_DIR
"""

import unittest

import platform_vm
from platform_vm import PlatformRun

START_BIOS = "021213102C01236F000010FFFF00004002000000"
START_OS = "021213105802236F004810FFFF00004004000000"
STOP = "02021410"


class MeWatchdog(unittest.TestCase):
    def test_start_and_stop_messages(self):
        with PlatformRun("me-watchdog", platform_vm.ARGS.build, "me_watchdog") as run:
            run.wait_for("tarvik")
            start = run.wait_for("me-message")
            self.assertEqual((start.get("bytes"), start.get("length")), (START_BIOS, "20"))
            self.assertEqual((start.get("reserved"), start.get("route1"), start.get("route2")), ("0", "1", "2"))

            before = run.seen
            run.wait_for("install", protocol="WatchdogStopTrigger", point="after-prompt")
            self.assertEqual(run.since("me-message", before), [], "no stop before the trigger")
            self.assertEqual(run.wait_for("me-message").get("bytes"), STOP)
            run.wait_for("installed", protocol="WatchdogStopTrigger")

            run.wait_for("menu", kind="hotkey")
            run.keys("home", "ret")
            run.wait_for("install", protocol="WatchdogStopTrigger", point="after-menu")
            self.assertEqual(run.wait_for("me-message").get("bytes"), STOP)
            self.assertEqual(run.wait_for("me-message").get("bytes"), START_OS)
            self.assertEqual(run.wait_for("me-control", type="4").get("answer"), "1")
            run.wait_for("platform-continue")


if __name__ == "__main__":
    platform_vm.main()
