#!/usr/bin/env python3
"""Tarvik's two Startup Menu entries on OVMF, with the default scenario
(Tarvik dispatched from the platform's firmware volume, a management engine
with no request): "Start Intel® CIRA (F4)" and "ME Setup (F6)" in English,
and after the language menu set Deutsch still in English (Tarvik's texts
come in English only) while Penlow's own are German. Choosing each records
its request in MePolicyFlags, which the platform traces at its next point:
CIRA sets bit 3 and clears bit 11; ME Setup clears both at once and sets
bit 11 (the grant) when MebxReadyProtocol appears after the menu and the
access check allows it.

  test_tarvik_menu.py BUILD_DIR
"""

import unittest

import platform_vm
from platform_vm import PlatformRun

TARVIK_ENTRIES = [("Start Intel® CIRA (F4)", "0xF4", "0xE"), ("ME Setup (F6)", "0xF6", "0x10")]
CIRA_REQUESTED = 0x8
MEBX_GRANTED = 0x800


def entries(menu) -> list:
    return list(zip(menu.all("entry"), menu.all("code"), menu.all("hotkey")))


class TarvikMenu(unittest.TestCase):
    def test_entries_in_english_under_german_and_cira_sets_its_bit(self):
        with PlatformRun("default", platform_vm.ARGS.build, "tarvik_menu_cira") as run:
            self.assertEqual(run.wait_for("tarvik").get("me-boot-protocol"), "Success")
            english = run.wait_for("menu", kind="hotkey")
            for entry in TARVIK_ENTRIES:
                self.assertIn(entry, entries(english))

            run.keys("home", *["down"] * english.all("code").index("0xF14"), "ret")
            run.wait_for("menu", kind="menu")
            run.keys("home", "down", "down", "ret")
            self.assertEqual(run.wait_for("language-set").get("tag"), "de-DE")
            german = run.wait_for("menu", kind="hotkey")
            self.assertEqual(german.get("title"), "Startmenü")
            self.assertIn("Systemdiagnose (F2)", german.all("entry"))
            for entry in TARVIK_ENTRIES:
                self.assertIn(entry, entries(german))

            run.keys("f4")
            self.assertEqual(run.wait_for("menu-choice").get("code"), "0xF4")
            self.assertEqual(run.wait_for("penlow-returned").get("status"), "Success")
            change = run.wait_for("me-policy")
            before, after = int(change.get("from"), 16), int(change.get("to"), 16)
            self.assertEqual(change.get("point"), "after-menu")
            self.assertEqual(after, (before | CIRA_REQUESTED) & ~MEBX_GRANTED)
            self.assertNotEqual(before, after)

    def test_me_setup_requests_at_once_and_is_granted_when_the_mebx_is_ready(self):
        with PlatformRun("default", platform_vm.ARGS.build, "tarvik_menu_mebx") as run:
            run.wait_for("menu", kind="hotkey")
            start = run.seen
            run.keys("f6")
            self.assertEqual(run.wait_for("menu-choice").get("code"), "0xF6")
            self.assertEqual(run.wait_for("penlow-returned").get("status"), "Success")
            run.wait_for("install", protocol="MebxReady")
            check = run.wait_for("access-check")
            self.assertEqual((check.get("check"), check.get("answer")), ("CheckBootAccess", "Success"))
            grant = run.wait_for("me-policy")
            self.assertEqual(grant.get("point"), "after-menu")
            self.assertEqual(int(grant.get("to"), 16) & (MEBX_GRANTED | CIRA_REQUESTED), MEBX_GRANTED)
            self.assertEqual(len(run.since("me-policy", start)), 1,
                             "the request clears bits the default scenario leaves clear")


if __name__ == "__main__":
    platform_vm.main()
