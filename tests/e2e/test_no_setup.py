#!/usr/bin/env python3
"""The platform's answer to PcdStartupMenuNoSetup reaches Penlow through
OVMF's PCD protocol: with the setting TRUE the menu has no BIOS Setup entry
and the menu is built again after System Information
returns. Continue Boot then powers the machine off with exit status 0.

  test_no_setup.py BUILD_DIR
"""

import unittest

import platform_vm
from platform_vm import PlatformRun



class NoSetup(unittest.TestCase):
    def test_no_bios_setup_entry(self):
        with PlatformRun("no-setup", platform_vm.ARGS.build, "no_setup") as run:
            self.assertEqual(run.wait_for("pcd").get("StartupMenuNoSetup"), "1")
            menu = run.wait_for("menu", kind="hotkey")
            self.assertNotIn("BIOS Setup (F10)", menu.all("entry"))
            self.assertNotIn("0x14", menu.all("hotkey"))
            self.assertEqual(len(menu.all("entry")), 8)

            run.keys("f1")
            self.assertEqual(run.wait_for("standin").get("name"), "SetupApplication")
            run.keys("ret")
            self.assertEqual(run.wait_for("menu", kind="hotkey").all("entry"), menu.all("entry"))

            run.keys("home", "ret")
            self.assertEqual(run.wait_for("penlow-returned").get("status"), "Success")
            self.assertEqual(run.wait_exit(), 0)


if __name__ == "__main__":
    platform_vm.main()
