#!/usr/bin/env python3
"""Serial-over-LAN on OVMF, over two boots of one variable store.

First boot, SOL requested: SelectSolTextMode sets the 80-column mode OVMF
offers (its text modes are 80x25, an unavailable 80x50 and 100x31, so the
last 80-column mode is mode 0; the platform has put the console in 100x31
before the hook); at the console-setup trigger Tarvik announces the SOL
console (SolActiveProtocol) and adds the SOL terminal's path to ConIn,
ConOut and ErrOut in OVMF's store.

Second boot, SOL off: OVMF's boot manager has already dropped the path (it
drops the paths of absent devices from the console variables at every
boot); the platform puts it back at its start, and Tarvik's console update
removes it from all three, with its own writes.

  test_me_sol.py BUILD_DIR
"""

import unittest

import platform_vm
from platform_vm import PlatformRun

SOL_PATH = "PciRoot(0x0)/Pci(0x16,0x3)/Uart(115200,8,N,1)/VenPcAnsi()"
SOL_BYTES = ("02010C00D041030A00000000010106000316030E13000000000000C2010000000000080101"
             "030A14005347C1E0BEF9D2119A0C0090273FC14D")
CONSOLES = ["ConIn", "ConOut", "ErrOut"]


def consoles(run, when: str) -> dict:
    """{variable: [instance texts]} as the platform traced them at `when`."""
    found = {}
    for _ in CONSOLES:
        event = run.wait_for("console-variable", when=when)
        found[event.get("name")] = event.all("path")
    return found


def console_writes(run, start: int) -> dict:
    return {e.get("name"): e.get("data") for e in run.since("set-variable", start) if e.get("name") in CONSOLES}


class MeSol(unittest.TestCase):
    def boot(self, run, number: int, sol: bool) -> None:
        """One boot: the console variables at the platform's start, the
        writes of the console update at the trigger, and what the variables
        hold before the menu, with the SOL path there when `sol`."""
        self.assertEqual(run.wait_for("boot").get("number"), str(number))
        if not sol:
            for name in CONSOLES:
                self.assertEqual(run.wait_for("console-append", name=name).get("status"), "Success")
        start = consoles(run, "start")
        for name in CONSOLES:
            self.assertEqual(SOL_PATH in start[name], not sol, name)
        mark = run.seen
        run.wait_for("installed", protocol="ConsoleSetupTrigger")
        writes = console_writes(run, mark)
        self.assertEqual(sorted(writes), sorted(CONSOLES))
        for name, data in writes.items():
            self.assertEqual(SOL_BYTES in data, sol, name)
        if sol:
            self.assertEqual(run.wait_for("screen-text-mode").fields, [("mode", "2"), ("status", "Success")])
        mode = run.wait_for("hook", name="SelectSolTextMode")
        self.assertEqual((mode.all("text-mode"), mode.get("mode")), (["80x25", "-", "100x31"], "0"))
        self.assertEqual(run.wait_for("sol-active", when="before-menu").get("count"), "1" if sol else "0")
        before_menu = consoles(run, "before-menu")
        for name in CONSOLES:
            self.assertEqual(SOL_PATH in before_menu[name], sol, name)

    def test_sol_path_added_and_removed_in_the_next_boot(self):
        with PlatformRun("me-sol", platform_vm.ARGS.build, "me_sol", reboot=True) as run:
            self.boot(run, 1, sol=True)
            run.wait_for("menu", kind="hotkey")
            run.keys("home", "ret")
            run.wait_for("reset", type="cold")
            self.boot(run, 2, sol=False)
            run.continue_boot_to_power_off()


if __name__ == "__main__":
    platform_vm.main()
