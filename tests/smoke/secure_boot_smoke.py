#!/usr/bin/env python3
"""Boots one image on OVMF's Secure Boot build twice: signed, it must print
its line and power the machine off; unsigned, the firmware must refuse to
load it from the disk ("Access Denied" in the boot manager's message for the
disk's boot option) and the line must never appear.

  secure_boot_smoke.py SIGNED UNSIGNED EXPECTED_TEXT [--timeout SECONDS]
"""

import argparse
import sys
import tempfile
import time
from pathlib import Path

from uefi_vm.disk import BOOT_PATH, make_esp
from uefi_vm.machine import Machine, boot_image

# What OVMF's boot manager prints when LoadImage of a boot option fails with
# EFI_ACCESS_DENIED, the answer for an image without a valid signature.
REFUSED = "Access Denied"


def refused_boot(image: Path, timeout: float) -> tuple:
    """Boots `image` until the firmware's refusal; (faults, serial log)."""
    with tempfile.TemporaryDirectory(prefix="oq-vm-") as tmp:
        work = Path(tmp)
        machine = Machine(work, make_esp(work / "disk.img", {BOOT_PATH: image}), secure_boot=True)
        machine.start()
        deadline = time.monotonic() + timeout
        faults = []
        while REFUSED not in machine.serial_text():
            if machine.process.poll() is not None:
                faults.append(f"unsigned: QEMU ended (status {machine.process.returncode}) without {REFUSED!r}")
                break
            if time.monotonic() > deadline:
                faults.append(f"unsigned: no {REFUSED!r} within {timeout:.0f} s")
                break
            time.sleep(0.5)
        machine.wait(0)  # kills it when it still runs
        serial = machine.serial_text()
        refusals = [line.strip() for line in serial.splitlines() if REFUSED in line]
        if refusals:
            print("unsigned:", refusals[0])
            if "HARDDISK" not in refusals[0]:
                faults.append(f"unsigned: the refusal is not the disk's: {refusals[0]!r}")
        return faults, serial


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("signed", type=Path)
    parser.add_argument("unsigned", type=Path)
    parser.add_argument("expected")
    parser.add_argument("--timeout", type=float, default=120)
    args = parser.parse_args()

    faults = []
    result = boot_image(args.signed, args.timeout, secure_boot=True)
    if result.timed_out or result.status != 0:
        faults.append(f"signed: QEMU {'timed out' if result.timed_out else f'exited with {result.status}'}")
    if args.expected not in result.serial:
        faults.append(f"signed: serial log lacks {args.expected!r}")
    serial = result.serial
    if not faults:
        refused, serial = refused_boot(args.unsigned, args.timeout)
        faults += refused
        if args.expected in serial:
            faults.append(f"unsigned: the image ran ({args.expected!r})")

    if faults:
        for fault in faults:
            print("FAIL:", fault)
        print("--- serial log (escapes stripped) ---")
        print(serial)
        return 1
    print(f"ok: signed {args.signed.name} ran and powered off; the unsigned one was refused")
    return 0


if __name__ == "__main__":
    sys.exit(main())
