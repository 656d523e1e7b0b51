#!/usr/bin/env python3
"""The machine's devices beside the AHCI boot disk, as a scenario's
devices.txt chooses them: an NVMe disk with a serial, a USB stick on an
xHCI controller, a CD-ROM holding an El Torito image made with xorriso, and
a network card on QEMU's restricted user network. OVMF sees each one (block
devices, a PXE driver, its own boot options), and each medium boots the
loader stand-in it holds: the NVMe and USB disks' removable-media file, the
CD's El Torito image, and the network's boot file fetched by OVMF's PXE
over QEMU's DHCP and TFTP.

  test_devices.py BUILD_DIR
"""

import unittest

import platform_vm
from platform_vm import PlatformRun

# (boot option description prefix, a node of the device the loader came from)
BOOTS = [
    ("UEFI QEMU NVMe Ctrl OQNVME0001", "NVMe("),
    ("UEFI QEMU DVD-ROM", "CDROM("),
    ("UEFI QEMU QEMU USB HARDDRIVE OQUSB0001", "USB("),
    ("UEFI PXEv4", "MAC("),
]


class Devices(unittest.TestCase):
    def test_every_device_is_seen_and_boots_its_loader(self):
        with PlatformRun("devices", platform_vm.ARGS.build, "devices") as run:
            run.wait_for("connected")
            menu = run.wait_for("menu", kind="hotkey")
            events = run.events()[:run.seen]
            blocks = [e.get("path") for e in events if e.name == "block-device"]
            for node in ("NVMe(", "USB(", "CDROM(", "Sata(0x0,"):
                self.assertTrue(any(node in p for p in blocks), (node, blocks))
            networks = [e.get("path") for e in events if e.name == "network-device"]
            self.assertTrue(any("MAC(" in p and "IPv4(" in p for p in networks), networks)
            options = [e.get("description") for e in events if e.name == "boot-option"]
            for prefix, _ in BOOTS:
                self.assertTrue(any(o and o.startswith(prefix) for o in options), (prefix, options))

            run.keys("home", "ret")
            self.assertEqual(run.wait_for("menu-choice").get("code"), "0xFFFF")
            for prefix, node in BOOTS:
                self.assertTrue(run.wait_for("boot-after-menu").get("description").startswith(prefix))
                loader = run.wait_for("standin")
                self.assertIn(node, loader.get("device"), loader)
                run.keys("ret")
                self.assertEqual(run.wait_for("boot-after-menu-returned").get("status"), "Success")
            run.wait_for("power-off")
            self.assertEqual(run.wait_exit(), 0)


if __name__ == "__main__":
    platform_vm.main()
