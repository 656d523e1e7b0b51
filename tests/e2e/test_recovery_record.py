#!/usr/bin/env python3
"""A record of the cold reset for a recovery boot ("F11ColdReset") stored
with runtime access, which OVMF refuses to delete with the attributes the
system writes it with: the platform's recovery-target search boots the
Windows boot manager stand-in at once, and the record is gone afterwards, so
the next boot does not start the recovery target again.

  test_recovery_record.py BUILD_DIR
"""

import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import platform_vm  # noqa: E402
from platform_vm import PlatformRun  # noqa: E402

RECOVERY_OPTIONS = " /RecoveryBCD\0".encode("utf-16-le").hex().upper()


class RecoveryRecord(unittest.TestCase):
    def test_a_record_stored_with_other_attributes_boots_the_target_once(self):
        with PlatformRun("recovery-record", platform_vm.ARGS.build, "recovery_record") as run:
            preset = run.wait_for("variable", name="F11ColdReset")
            self.assertEqual(preset.get("status"), "Success")
            loader = run.wait_for("standin")
            self.assertTrue(loader.get("name").lower().endswith("efi\\microsoft\\boot\\bootmgfw.efi"),
                            loader.get("name"))
            self.assertEqual(loader.get("options"), RECOVERY_OPTIONS)
            run.keys("ret")
            target = run.wait_for("recovery-target")
            self.assertEqual(target.get("found"), "1")
            self.assertEqual(target.get("cold-reset-record"), "0")
            run.wait_for("menu", kind="hotkey")


if __name__ == "__main__":
    platform_vm.main()
