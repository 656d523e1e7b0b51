#!/usr/bin/env python3
"""The language menu: it lists the fifteen languages under the platform's
keyboard notice, each name readable on the serial terminal (UTF-8) and the
menu centred in the window; choosing Deutsch sets PlatformLang to de-DE
through the platform's language protocol and the Startup Menu is rebuilt in
German, title included; choosing Русский then rebuilds it in Russian, drawn
with the platform's glyphs for what the firmware's font lacks.

  test_language_menu.py BUILD_DIR [--screenshots DIR]
"""

import unittest

import platform_vm
from platform_vm import PlatformRun, assert_centred

LANGUAGES = ["English", "Dansk", "Deutsch", "Español", "Suomi", "Français", "Italiano", "にほんご",
             "Nederlands", "Norsk", "Português", "Svenska", "简体中文", "繁体中文", "Русский"]
GERMAN_TITLE = "Startmenü"
RUSSIAN_TITLE = "Меню запуска"


class LanguageMenu(unittest.TestCase):
    def open_language_menu(self, run, menu):
        """From the Startup Menu `menu` to the language menu; returns its
        event."""
        run.keys("home", *["down"] * menu.all("code").index("0xF14"), "ret")
        self.assertEqual(run.wait_for("menu-choice").get("code"), "0xF14")
        return run.wait_for("menu", kind="menu")

    def test_choosing_german_then_russian_rebuilds_the_menu(self):
        with PlatformRun("default", platform_vm.ARGS.build, "language_menu") as run:
            # The platform runs the serial terminal as VT-UTF8.
            terminal = run.wait_for("terminal")
            self.assertEqual(terminal.get("status"), "Success")
            self.assertTrue(terminal.get("now", "").endswith("/VenUtf8()"), terminal)
            # The glyphs the firmware's font lacks, from the build's file.
            self.assertEqual(run.wait_for("font").get("status"), "registered")
            english = run.wait_for("menu", kind="hotkey")

            language = self.open_language_menu(run, english)
            self.assertEqual(language.get("title"), "Language")
            self.assertEqual(language.all("entry"), LANGUAGES)
            self.assertEqual(language.all("code"), [hex(code).upper().replace("X", "x") for code in range(15)])
            self.assertEqual(language.all("message")[0],
                             "Keyboard layout will be changed to the selected language's layout")
            # The names reach the terminal as UTF-8, not as '?'.
            serial = run.serial_bytes()
            for name in ("Français", "にほんご", "Русский"):
                self.assertIn(name.encode("utf-8"), serial, name)
            # The language menu has the most lines of the platform's screens.
            assert_centred(self, run.screen("language-menu"), "the language menu")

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
            after_choice = run.serial().rsplit("Deutsch", 1)[-1]
            self.assertIn(GERMAN_TITLE, after_choice)
            self.assertIn("Systemdiagnose (F2)", after_choice)
            assert_centred(self, run.screenshot_for_docs("startup-menu-de"), "the German Startup Menu")

            self.open_language_menu(run, german)
            run.keys("end", "ret")
            self.assertEqual(run.wait_for("language-set").get("tag"), "ru-RU")
            russian = run.wait_for("menu", kind="hotkey")
            self.assertEqual(russian.get("title"), RUSSIAN_TITLE)
            self.assertIn("Диагностика системы (F2)", russian.all("entry"))
            self.assertIn(RUSSIAN_TITLE.encode("utf-8"), run.serial_bytes())
            assert_centred(self, run.screenshot_for_docs("startup-menu-ru"), "the Russian Startup Menu")


if __name__ == "__main__":
    platform_vm.main()
