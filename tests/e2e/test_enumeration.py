#!/usr/bin/env python3
"""Boot option enumeration on QEMU's real devices, read back from OVMF's
variable store (the platform traces every option of BootOrder once the
engine's requests have run, and every variable write).

After Tarvik's RefreshBootOptions the store holds an option, marked as
made by the refresh (optional data AUTO_CREATED_OPTION_GUID, the device
class in the trailer), for each device: the AHCI disk and CD-ROM described
by the model in QEMU's identify data, the NVMe disk as model "-" serial
from the controller name of OVMF's NVMe driver, the USB stick by its string
descriptors, and the network card as "IPV4 Network" (OVMF's virtio-net
drivers give the adapter no controller name for its MAC child, the name
the description asks for).

OVMF's own boot manager refreshes its boot options at every boot too, before
the platform runs, with the same marker, and makes its own options for the
devices again (its descriptions differ). The second boot's refresh writes
none of Tarvik's options again: it only takes OVMF's new ones out of
BootOrder.

  test_enumeration.py BUILD_DIR
"""

import unittest

import platform_vm
from platform_vm import PlatformRun

AUTO_CREATED = "4EAC0881119F594D850EE21A522C59B2"  # 8108AC4E-9F11-4D59-850E-E21A522C59B2
REMOVABLE, FIXED, OTHER = "0x8", "0x10", "0x0"
# (description, a node of the device's path, device class)
EXPECTED = [
    ("QEMU HARDDISK ", "Sata(0x0,", FIXED),
    ("QEMU DVD-ROM ", "Sata(0x2,", REMOVABLE),
    ("QEMU NVMe Ctrl-OQNVME0001", "NVMe(", FIXED),
    ("QEMU QEMU USB HARDDRIVE OQUSB0001", "USB(", REMOVABLE),
    ("IPV4 Network", "IPv4(", OTHER),
]


def options_before_menu(run) -> dict:
    """{option name: event} of the options listed after the engine's
    requests in the boot just run."""
    start = run.seen
    run.wait_for("point", name="before-menu")
    return {e.get("name"): e for e in run.since("boot-option", start) if e.get("when") == "before-menu"}


def writes_of_refresh(run) -> list:
    """The variable writes between the call of RunMeBootRequests and its
    return, as (name, size, data)."""
    run.wait_for("hook-call", name="RunMeBootRequests")
    start = run.seen
    run.wait_for("hook", name="RunMeBootRequests")
    return [(e.get("name"), int(e.get("size")), e.get("data")) for e in run.since("set-variable", start)]


def order_of(data: str) -> list:
    return ["Boot%s%s" % (data[i + 2:i + 4], data[i:i + 2]) for i in range(0, len(data), 4)]


class Enumeration(unittest.TestCase):
    def test_options_of_real_devices_and_a_quiet_second_refresh(self):
        with PlatformRun("enumeration", platform_vm.ARGS.build, "enumeration", reboot=True) as run:
            self.assertEqual(run.wait_for("boot").get("number"), "1")
            writes = writes_of_refresh(run)
            self.assertTrue(writes, "the first refresh writes options")
            options = options_before_menu(run)
            made = {}
            for description, node, device_class in EXPECTED:
                with self.subTest(description):
                    matches = [o for o in options.values() if o.get("description") == description]
                    self.assertEqual(len(matches), 1, [o.get("description") for o in options.values()])
                    option = matches[0]
                    self.assertIn(node, option.get("path"))
                    self.assertEqual(option.get("optional-data"), AUTO_CREATED)
                    self.assertEqual(option.get("vendor-flags"), device_class)
                    self.assertIn(option.get("name"), [name for name, size, _ in writes if size > 0])
                    made[option.get("name")] = option
            run.wait_for("menu", kind="hotkey")
            run.keys("home", "ret")
            run.wait_for("reset", type="cold")

            self.assertEqual(run.wait_for("boot").get("number"), "2")
            writes = writes_of_refresh(run)
            self.assertEqual([name for name, _, _ in writes if name != "BootOrder"], [],
                             "no option variable written or deleted again")
            for name, _, data in writes:
                self.assertLessEqual(set(made), set(order_of(data)), "Tarvik's options stay in BootOrder")
            options = options_before_menu(run)
            for name, option in made.items():
                self.assertEqual(options[name].fields, option.fields, name)
            run.continue_boot_to_power_off()


if __name__ == "__main__":
    platform_vm.main()
