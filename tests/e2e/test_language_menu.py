#!/usr/bin/env python3
"""The language menu: it lists the fifteen languages under the platform's
keyboard notice, choosing Deutsch sets PlatformLang to de-DE through the
platform's language protocol, and the Startup Menu is rebuilt in German,
title included.

  test_language_menu.py BUILD_DIR [--screenshots DIR]
"""

import unittest

import platform_vm
from platform_vm import PlatformRun

LANGUAGES = ["English", "Dansk", "Deutsch", "Español", "Suomi", "Français", "Italiano", "にほんご",
             "Nederlands", "Norsk", "Português", "Svenska", "简体中文", "繁体中文", "Русский"]
GERMAN_TITLE = "Startmenü"


class LanguageMenu(unittest.TestCase):
    def test_choosing_german_rebuilds_the_menu_in_german(self):
        with PlatformRun("default", platform_vm.ARGS.build, "language_menu") as run:
            english = run.wait_for("menu", kind="hotkey")
            language_index = english.all("code").index("0xF14")
            run.keys("home", *["down"] * language_index, "ret")
            self.assertEqual(run.wait_for("menu-choice").get("code"), "0xF14")

            menu = run.wait_for("menu", kind="menu")
            self.assertEqual(menu.get("title"), "Language")
            self.assertEqual(menu.all("entry"), LANGUAGES)
            self.assertEqual(menu.all("code"), [hex(code).upper().replace("X", "x") for code in range(15)])
            self.assertEqual(menu.all("message")[0],
                             "Keyboard layout will be changed to the selected language's layout")

            run.keys("home", "down", "down", "ret")
            chosen = run.wait_for("language-set")
            self.assertEqual((chosen.get("code"), chosen.get("tag"), chosen.get("status")), ("2", "de-DE", "Success"))

            german = run.wait_for("menu", kind="hotkey")
            self.assertEqual(german.get("title"), GERMAN_TITLE)
            self.assertEqual(german.all("code"), english.all("code"))
            texts = german.all("entry")
            self.assertIn("Systemdiagnose (F2)", texts)
            self.assertIn("Sprache", texts, "the platform's language entry follows the language too")
            self.assertNotIn("Continue Boot", texts)
            # OVMF's serial terminal shows characters beyond ASCII as '?'.
            self.assertIn("Systemdiagnose (F2)", run.serial().rsplit("Deutsch", 1)[-1])
            if platform_vm.ARGS.screenshots:
                run.screenshot(platform_vm.ARGS.screenshots / "startup-menu-de.png")


if __name__ == "__main__":
    platform_vm.main()
