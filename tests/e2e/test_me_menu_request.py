#!/usr/bin/env python3
"""The management engine asks for the Startup Menu, on OVMF.

MenuRequested alone: QueryMenuRequest answers TRUE, and Tarvik's
RunMeBootRequests starts Penlow itself (load options 0xF0 0x00, the code
that shows the menu at once) after the platform's access check; when the
menu is left, the platform does not start Penlow a second time.

MenuRequested and PauseRequested: RunMeBootRequests only waits for a key
(it shows no menu, and calls no access check); the key is left unread, the
platform takes it, and the boot goes on with the platform's own Startup Menu.

  test_me_menu_request.py BUILD_DIR
"""

import time
import unittest

import platform_vm
from platform_vm import PlatformRun

SHOW_MENU = "F000"  # the selection code 0xF0, little-endian
# How long the paused boot is watched for anything beyond the wait.
PAUSE_WATCH_S = 3


class MeMenuRequest(unittest.TestCase):
    def test_the_engine_has_tarvik_show_the_menu(self):
        with PlatformRun("me-menu-request", platform_vm.ARGS.build, "me_menu_request") as run:
            self.assertEqual(run.wait_for("hook", name="QueryMenuRequest").get("answer"), "1")
            start = run.seen
            run.wait_for("hook-call", name="RunMeBootRequests")
            self.assertEqual(run.wait_for("access-check").get("answer"), "Success")
            self.assertEqual(run.wait_for("reentry-notify").all("penlow-options"), [SHOW_MENU])
            run.wait_for("menu", kind="hotkey")
            self.assertEqual(run.since("penlow-load", start), [], "Penlow started by Tarvik, not by the platform")

            run.keys("home", "ret")
            self.assertEqual(run.wait_for("menu-choice").get("code"), "0xFFFF")
            requests = run.wait_for("hook", name="RunMeBootRequests")
            self.assertEqual((requests.get("status"), requests.get("menu-shown")), ("Success", "1"))
            run.wait_for("power-off")
            self.assertEqual(run.since("penlow-load", start), [], "no second Startup Menu")
            self.assertEqual(run.wait_exit(), 0)

    def test_with_a_pause_only_a_key_is_waited_for(self):
        with PlatformRun("me-pause", platform_vm.ARGS.build, "me_pause") as run:
            self.assertEqual(run.wait_for("hook", name="QueryMenuRequest").get("answer"), "1")
            run.wait_for("hook-call", name="RunMeBootRequests")
            start = run.seen
            time.sleep(PAUSE_WATCH_S)
            self.assertEqual([e.name for e in run.events()[start:]], [], "nothing but the wait for a key")

            run.keys("spc")
            requests = run.wait_for("hook", name="RunMeBootRequests")
            self.assertEqual((requests.get("status"), requests.get("menu-shown")), ("Success", "0"))
            self.assertEqual(run.since("access-check", start), [])
            self.assertEqual(run.wait_for("keys-drained").get("count"), "1", "the key stays unread for the platform")
            self.assertEqual(run.wait_for("penlow-load").get("status"), "Success")
            self.assertEqual(run.wait_for("reentry-notify").all("penlow-options"), [SHOW_MENU])
            run.continue_boot_to_power_off()


if __name__ == "__main__":
    platform_vm.main()
