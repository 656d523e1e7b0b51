#!/usr/bin/env python3
"""BIOS Setup refused by the access check: nothing is started, the menu is
shown again in the same graphics mode; then Continue Boot powers the
machine off (the scenario says so) with exit status 0. Without a menu
renderer Penlow returns at once with EFI_SUCCESS and the boot goes on.

  test_access_refused.py BUILD_DIR
"""

import unittest

import platform_vm
from platform_vm import PlatformRun



class AccessRefused(unittest.TestCase):
    def test_setup_refused_shows_the_menu_again(self):
        with PlatformRun("setup-refused", platform_vm.ARGS.build, "access_refused") as run:
            first = run.wait_for("menu", kind="hotkey")
            run.keys("f10")
            start = run.seen
            self.assertEqual(run.wait_for("menu-choice").get("code"), "0xF10")
            check = run.wait_for("access-check")
            self.assertEqual((check.get("check"), check.get("answer")), ("CheckAccess", "Access Denied"))
            again = run.wait_for("menu", kind="hotkey")
            self.assertEqual(run.since("standin", start), [], "nothing may be started")
            self.assertEqual(again.all("entry"), first.all("entry"))
            self.assertEqual((again.get("width"), again.get("height")), ("1024", "768"))

            run.keys("home", "ret")
            self.assertEqual(run.wait_for("penlow-returned").get("status"), "Success")
            run.wait_for("power-off")
            self.assertEqual(run.wait_exit(), 0)

    def test_without_a_menu_renderer_penlow_returns_at_once(self):
        with PlatformRun("no-menu-display", platform_vm.ARGS.build, "no_menu_display") as run:
            self.assertEqual(run.wait_for("protocols").get("MenuDisplay"), "off")
            start = run.seen
            self.assertEqual(run.wait_for("penlow-returned").get("status"), "Success")
            self.assertEqual(run.since("menu", start), [])
            self.assertEqual(run.wait_exit(), 0)


if __name__ == "__main__":
    platform_vm.main()
