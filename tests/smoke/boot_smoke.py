#!/usr/bin/env python3
"""Boots one image on OVMF under QEMU and checks that it ran and powered the
machine off by itself.

  boot_smoke.py IMAGE EXPECTED_TEXT [--timeout SECONDS]

Passes when the serial console shows EXPECTED_TEXT and QEMU ended with exit
status 0 within the time bound (the image's ResetSystem(EfiResetShutdown);
-no-reboot turns any other reset into an exit as well, but a hang or a crash
back to the firmware's menu runs into the bound).
"""

import argparse
import sys
from pathlib import Path

from uefi_vm.machine import boot_image


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("image", type=Path)
    parser.add_argument("expected")
    parser.add_argument("--timeout", type=float, default=120)
    args = parser.parse_args()

    if not args.image.is_file():
        print(f"FAIL: {args.image} is missing (the uefi_images target builds it)")
        return 1

    result = boot_image(args.image, args.timeout)
    faults = []
    if result.timed_out:
        faults.append(f"QEMU still ran after {args.timeout:.0f} s and was killed")
    elif result.status != 0:
        faults.append(f"QEMU exited with status {result.status}")
    if args.expected not in result.serial:
        faults.append(f"serial log lacks {args.expected!r}")

    if faults:
        for fault in faults:
            print("FAIL:", fault)
        print("--- serial log (escapes stripped) ---")
        print(result.serial)
        print("--- QEMU output ---")
        print(result.qemu_output)
        return 1
    print(f"ok: {args.image.name} printed {args.expected!r} and powered off")
    return 0


if __name__ == "__main__":
    sys.exit(main())
