#!/usr/bin/env python3
"""The platform on OVMF's Secure Boot build (Debian's test key enrolled in
PK, KEK and db) with the images signed by that key.

The default scenario: SecureBoot reads 1, the signed boot application starts
from the disk, the signed Penlow from the firmware volume shows the Startup
Menu with its entries, and a signed stand-in starts from F1 and returns.

System Restore to a vendor recovery loader without a signature: the firmware
refuses it, the platform's dialog shows the Secure Boot prompt, Enter goes on
with the next loader of the recovery boot (the signed Windows boot manager,
with " /RecoveryBCD"); when that returns, nothing has booted, Penlow leaves
the menu and the firmware's own boot goes on to its front page.

  test_secure_boot.py BUILD_DIR [--screenshots DIR]
"""

import unittest

import platform_vm
from platform_vm import PlatformRun
from test_startup_menu import EXPECTED, entries
from test_system_restore import wait_for_windows_boot_manager

PROMPT = ["Selected boot image did not authenticate.", "Please press enter to attempt boot to next device."]
# Penlow's file GUID in its byte order, the caller of the display bracket.
PENLOW_CALLER = "E843829D81833D45ACEBC350EE7757CA"


class SecureBootOnOvmf(unittest.TestCase):
    def start(self, run):
        """Waits for the platform and checks that Secure Boot is enforced."""
        self.assertEqual(run.wait_for("platform-start").get("secure-boot"), "1")

    def test_signed_penlow_shows_the_menu(self):
        with PlatformRun("default", platform_vm.ARGS.build, "secure_boot_menu", secure_boot=True) as run:
            self.start(run)
            self.assertEqual(run.wait_for("penlow-load").get("status"), "Success")
            menu = run.wait_for("menu", kind="hotkey")
            self.assertEqual(entries(menu), EXPECTED)
            run.keys("f1")
            setup = run.wait_for("standin")
            self.assertEqual((setup.get("name"), setup.get("options")), ("SetupApplication", "31"))
            run.keys("ret")
            run.wait_for("standin-return", name="SetupApplication")
            self.assertEqual(entries(run.wait_for("menu", kind="hotkey")), EXPECTED)

    def test_unsigned_recovery_loader_gets_the_prompt_and_the_next_loader_boots(self):
        with PlatformRun("unsigned-recovery-loader", platform_vm.ARGS.build, "secure_boot_recovery",
                         secure_boot=True) as run:
            self.start(run)
            self.assertEqual(run.wait_for("recovery-target").get("found"), "1")
            run.wait_for("menu", kind="hotkey")
            run.keys("f11")
            self.assertEqual(run.wait_for("menu-choice").get("code"), "0xF11")

            # OVMF refused the vendor loader (EFI_ACCESS_DENIED): the prompt,
            # inside Penlow's display bracket, waits for Enter.
            mark = run.seen
            dialog = run.wait_for("dialog")
            self.assertEqual((dialog.get("title"), dialog.all("line")), ("Secure Boot", PROMPT))
            acquired = run.since("display-acquire", mark)
            self.assertEqual([e.get("caller") for e in acquired], [PENLOW_CALLER])
            self.assertEqual(run.since("standin", mark), [])
            run.screenshot_for_docs("secure-boot-prompt")
            run.keys("ret")
            self.assertEqual(run.wait_for("dialog-key").get("char"), "0xD")
            self.assertEqual(run.wait_for("display-release").get("caller"), PENLOW_CALLER)

            # The next loader: the signed Windows boot manager starts.
            wait_for_windows_boot_manager(self, run)
            run.keys("ret")
            run.wait_for("standin-return")
            self.assertEqual(run.wait_for("penlow-returned").get("status"), "Success")
            run.wait_for("platform-continue")
            run.wait_serial("Boot Maintenance Manager")
            self.assertEqual(len(run.since("dialog", 0)), 1)
            self.assertNotIn("Exception Type", run.serial())


if __name__ == "__main__":
    platform_vm.main()
