#!/usr/bin/env python3
"""The Startup Menu of the default scenario on OVMF, one machine for the
whole sequence: the entries and their order, F1 to the setup stand-in and
back, System Diagnostics in the highest graphics mode and the menu back in
1024x768, each screen centred in the graphics mode it runs in, then Continue
Boot ends Penlow with EFI_SUCCESS and the firmware's own boot goes on.

  test_startup_menu.py BUILD_DIR [--screenshots DIR]
"""

import unittest

import platform_vm
from platform_vm import PlatformRun, assert_centred

EXPECTED = [
    ("Continue Boot", "0xFFFF", "0x0"),
    ("System Information (F1)", "0xF1", "0xB"),
    ("System Diagnostics (F2)", "0xF2", "0xC"),
    ("3rd Party Option ROM Management (F3)", "0xF3", "0xD"),
    # Tarvik's two entries: the default scenario starts it.
    ("Start Intel® CIRA (F4)", "0xF4", "0xE"),
    ("ME Setup (F6)", "0xF6", "0x10"),
    ("Boot Menu (F9)", "0xF9", "0x13"),
    ("BIOS Setup (F10)", "0xF10", "0x14"),
    ("System Restore (F11)", "0xF11", "0x15"),
    ("Language", "0xF14", "0x0"),
    ("Update System BIOS", "0xF13", "0x0"),
]



def entries(menu) -> list:
    return list(zip(menu.all("entry"), menu.all("code"), menu.all("hotkey")))


def resolution(event) -> tuple:
    return int(event.get("width", 0)), int(event.get("height", 0))


class StartupMenuOnOvmf(unittest.TestCase):
    def test_menu_launches_and_continue_boot(self):
        with PlatformRun("default", platform_vm.ARGS.build, "startup_menu") as run:
            modes = run.wait_for("graphics-modes").all("mode")
            highest = max((tuple(int(n) for n in m.split("x")) for m in modes))

            # Penlow tells the platform once at its start that control is back.
            reentry = run.wait_for("reentry-notify")
            self.assertEqual((reentry.get("arguments-nonzero"), reentry.get("status")), ("0", "Success"))
            menu = run.wait_for("menu", kind="hotkey")
            self.assertEqual(menu.get("title"), "Startup Menu")
            self.assertEqual(entries(menu), EXPECTED)
            self.assertEqual(resolution(menu), (1024, 768))
            # What the user's terminal shows: every entry, in this order.
            serial = run.serial()
            positions = [serial.rfind(text) for text, _, _ in EXPECTED]
            self.assertTrue(all(p >= 0 for p in positions), positions)
            self.assertEqual(positions, sorted(positions))
            # In the window: the menu in the middle of the 1024x768 screen,
            # whatever mode the graphics console was laid out for.
            screen = run.screenshot_for_docs("startup-menu-en")
            self.assertEqual(screen[:2], (1024, 768))
            assert_centred(self, screen, "the Startup Menu")

            # F1: the setup application with the load option "1"; Enter
            # returns to the menu.
            run.keys("f1")
            self.assertEqual(run.wait_for("menu-choice").get("code"), "0xF1")
            setup = run.wait_for("standin")
            self.assertEqual((setup.get("name"), setup.get("options")), ("SetupApplication", "31"))
            run.keys("ret")
            run.wait_for("standin-return", name="SetupApplication")
            self.assertEqual(entries(run.wait_for("menu", kind="hotkey")), EXPECTED)

            # System Diagnostics runs in the highest mode, the menu comes back
            # in 1024x768.
            run.keys("f2")
            diagnostics = run.wait_for("standin")
            self.assertEqual((diagnostics.get("name"), diagnostics.get("options")), ("DiagnosticsApplication", ""))
            self.assertEqual(resolution(diagnostics), highest)
            self.assertGreater(highest, (1024, 768))
            screen = run.screen("diagnostics")
            self.assertEqual(screen[:2], highest)
            assert_centred(self, screen, "the diagnostics stand-in")
            run.keys("ret")
            self.assertEqual(resolution(run.wait_for("menu", kind="hotkey")), (1024, 768))
            assert_centred(self, run.screen("menu-after-diagnostics"), "the Startup Menu after diagnostics")

            # Continue Boot (the first entry) ends Penlow with EFI_SUCCESS and
            # the platform goes on with the firmware's boot: with no other
            # boot option on this machine, OVMF's front page, which must run
            # on what the platform left behind.
            run.keys("home", "ret")
            self.assertEqual(run.wait_for("menu-choice").get("code"), "0xFFFF")
            self.assertEqual(run.wait_for("penlow-returned").get("status"), "Success")
            removed = run.wait_for("protocols-removed").all("status")
            self.assertTrue(removed and all(s == "Success" for s in removed), removed)
            run.wait_for("platform-continue")
            run.wait_serial("Boot Maintenance Manager")
            self.assertNotIn("Exception Type", run.serial())


if __name__ == "__main__":
    platform_vm.main()
