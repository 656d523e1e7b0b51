#!/usr/bin/env python3
"""System Restore on a GPT disk whose ESP holds the stand-in at
EFI\\Microsoft\\Boot\\bootmgfw.efi: the platform records the ESP as the
recovery target, F11 starts that file in the highest graphics mode with the
load options " /RecoveryBCD" (UCS-2, NUL included), and when it returns Penlow leaves the menu with
EFI_SUCCESS; the scenario then powers the machine off.

The same target with a record of the cold reset for a recovery boot
("F11ColdReset") stored with runtime access, which OVMF refuses to delete
with other attributes: the platform's search boots the target at once, and
the record is gone afterwards, so the next boot does not start it again.

  test_system_restore.py BUILD_DIR
"""

import unittest

import platform_vm
from platform_vm import PlatformRun

RECOVERY_OPTIONS = " /RecoveryBCD\0".encode("utf-16-le").hex().upper()


def wait_for_windows_boot_manager(test, run):
    """The stand-in started as the Windows boot manager with the recovery options."""
    loader = run.wait_for("standin")
    test.assertTrue(loader.get("name").lower().endswith("efi\\microsoft\\boot\\bootmgfw.efi"),
                    loader.get("name"))
    test.assertEqual(loader.get("options"), RECOVERY_OPTIONS)
    return loader


class SystemRestore(unittest.TestCase):

    def test_f11_starts_the_windows_boot_manager_with_the_recovery_options(self):
        with PlatformRun("system-restore", platform_vm.ARGS.build, "system_restore") as run:
            modes = run.wait_for("graphics-modes").all("mode")
            highest = max(tuple(int(n) for n in m.split("x")) for m in modes)
            self.assertEqual(run.wait_for("recovery-target").get("found"), "1")
            run.wait_for("menu", kind="hotkey")
            run.keys("f11")
            self.assertEqual(run.wait_for("menu-choice").get("code"), "0xF11")
            loader = wait_for_windows_boot_manager(self, run)
            self.assertEqual((int(loader.get("width")), int(loader.get("height"))), highest)
            run.keys("ret")
            self.assertEqual(run.wait_for("penlow-returned").get("status"), "Success")
            self.assertEqual(run.wait_exit(), 0)

    def test_a_cold_reset_record_stored_with_other_attributes_boots_the_target_once(self):
        with PlatformRun("recovery-record", platform_vm.ARGS.build, "recovery_record") as run:
            self.assertEqual(run.wait_for("variable", name="F11ColdReset").get("status"), "Success")
            wait_for_windows_boot_manager(self, run)
            run.keys("ret")
            target = run.wait_for("recovery-target")
            self.assertEqual(target.get("found"), "1")
            self.assertEqual(target.get("cold-reset-record"), "0")
            run.wait_for("menu", kind="hotkey")


if __name__ == "__main__":
    platform_vm.main()
