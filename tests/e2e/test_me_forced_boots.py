#!/usr/bin/env python3
"""The management engine's forced boots on OVMF, each carried out by
Tarvik's RemoteBoot from RunMeBootRequests over the vendor boot order the
platform keeps from BootOrder (its own disk listed, disabled), each ending
in the loader stand-in on the device, which reports where it came from:

- special command 0x02 (hard drive): the first fixed disk, the NVMe disk;
- special command 0x05 (CD/DVD): the El Torito CD, with the Space key that
  Tarvik puts into the keyboard controller (i8042 command 0xD2, scan code
  0x39) read by the loader as its first key;
- special command 0x01 (PXE): OVMF's own PXE option, the loader fetched
  from QEMU's TFTP server;
- and "Network (PXE) Boot (F12)" from the Startup Menu: the firmware's boot
  menu started with the load option 0x01 boots the same PXE option.

  test_me_forced_boots.py BUILD_DIR
"""

import unittest

import platform_vm
from platform_vm import PlatformRun

SPACE = "0x20"


class MeForcedBoots(unittest.TestCase):
    def remote_boot(self, run) -> platform_vm.Event:
        """The loader the engine's request started, inside RunMeBootRequests."""
        order = run.wait_for("vendor-boot-order")
        self.assertEqual((order.get("uefi"), order.get("legacy")), ("Success", "Success"))
        self.assertEqual(len(order.all("disabled")), 1, "the platform's own disk")
        run.wait_for("hook-call", name="RunMeBootRequests")
        return run.wait_for("standin")

    def test_hard_drive(self):
        with PlatformRun("me-forced-disk", platform_vm.ARGS.build, "me_forced_disk") as run:
            loader = self.remote_boot(run)
            self.assertIn("NVMe(", loader.get("device"))

    def test_cd_dvd_with_the_space_key(self):
        with PlatformRun("me-forced-cd", platform_vm.ARGS.build, "me_forced_cd") as run:
            loader = self.remote_boot(run)
            self.assertIn("CDROM(", loader.get("device"))
            self.assertEqual(run.wait_for("standin-key").get("char"), SPACE)

    def test_pxe(self):
        with PlatformRun("me-forced-network", platform_vm.ARGS.build, "me_forced_network") as run:
            loader = self.remote_boot(run)
            self.assertIn("MAC(", loader.get("device"))
            self.assertIn("IPv4(", loader.get("device"))

    def test_f12_network_boot_from_the_startup_menu(self):
        with PlatformRun("network-boot", platform_vm.ARGS.build, "network_boot_f12") as run:
            menu = run.wait_for("menu", kind="hotkey")
            self.assertIn(("Network (PXE) Boot (F12)", "0xF12", "0x16"),
                          list(zip(menu.all("entry"), menu.all("code"), menu.all("hotkey"))))
            run.keys("f12")
            self.assertEqual(run.wait_for("menu-choice").get("code"), "0xF12")
            boot_menu = run.wait_for("standin")
            self.assertEqual((boot_menu.get("name"), boot_menu.get("options")), ("BootMenuApplication", "01"))
            self.assertTrue(run.wait_for("network-boot").get("description").startswith("UEFI PXEv4"))
            loader = run.wait_for("standin")
            self.assertIn("MAC(", loader.get("device"))


if __name__ == "__main__":
    platform_vm.main()
