#!/usr/bin/env python3
"""Tarvik's Secure Boot override over real resets (QEMU reboots the
machine on its own variable store), traced through the runtime services:

1. the engine asks for a boot from its USB-redirection device while
   "SecureBootEnable" is 1: Tarvik writes "RestoreBootSettings" 1
   (attributes 3) and "SecureBootEnable" 0 (its own attributes, 3) during
   its start-up and resets cold;
2. the next boot, without the request: "SecureBootEnable" 1 again,
   "RestoreBootSettings" deleted (attributes 0), another cold reset;
3. the boot after that writes neither and goes on to the Startup Menu.

On the plain OVMF build "SecureBootEnable" is just a variable (the first
boot's scenario writes it as 1) and SecureBoot stays 0. On OVMF's Secure
Boot build it is the firmware's own switch, 1 in its store: SecureBoot reads
1, then 0 in the boot after the first reset, then 1 again.

  test_secure_boot_override.py BUILD_DIR
"""

import unittest

import platform_vm
from platform_vm import PlatformRun

SECURE_BOOT_ENABLE = "SecureBootEnable"
RESTORE = "RestoreBootSettings"
# (name, attributes, size, data, status) of the override's writes in each boot
EXPECTED_WRITES = [
    [(RESTORE, "0x3", "1", "01", "Success"), (SECURE_BOOT_ENABLE, "0x3", "1", "00", "Success")],
    [(SECURE_BOOT_ENABLE, "0x3", "1", "01", "Success"), (RESTORE, "0x0", "0", "", "Success")],
    [],
]


class SecureBootOverride(unittest.TestCase):
    def cycle(self, scenario: str, name: str, secure_boot: bool, expected_secure_boot: list):
        with PlatformRun(scenario, platform_vm.ARGS.build, name, secure_boot=secure_boot, reboot=True) as run:
            for number, writes in enumerate(EXPECTED_WRITES, 1):
                with self.subTest(boot=number):
                    start = run.wait_for("platform-start")
                    self.assertEqual(start.get("secure-boot"), expected_secure_boot[number - 1])
                    self.assertEqual(run.wait_for("boot").get("number"), str(number))
                    mark = run.seen
                    if writes:
                        self.assertEqual(run.wait_for("reset").get("type"), "cold")
                    else:
                        self.assertEqual(run.wait_for("tarvik").get("me-boot-protocol"), "Success")
                    done = [tuple(e.get(k) for k in ("name", "attributes", "size", "data", "status"))
                            for e in run.since("set-variable", mark) if e.get("name") in (SECURE_BOOT_ENABLE, RESTORE)]
                    self.assertEqual(done, writes)
                    self.assertEqual(run.since("tarvik", mark) != [], not writes, "the reset came inside Tarvik's start")
            run.continue_boot_to_power_off()
            self.assertEqual([e.get("type") for e in run.events() if e.name == "reset"], ["cold", "cold", "shutdown"])

    def test_plain_build(self):
        self.cycle("secure-boot-override", "secure_boot_override", False, ["0", "0", "0"])

    def test_secure_boot_build(self):
        self.cycle("secure-boot-override-sb", "secure_boot_override_sb", True, ["1", "0", "1"])


if __name__ == "__main__":
    platform_vm.main()
