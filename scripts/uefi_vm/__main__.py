"""Runs the project's UEFI images on OVMF under QEMU.

  python3 -m uefi_vm IMAGE --workdir DIR [--secure-boot]
  python3 -m uefi_vm --platform BUILD [--scenario FOLDER] --workdir DIR [--secure-boot]

scripts/run.sh is the usual way in: the serial console on this terminal, the
screen in a window when $DISPLAY is set.
"""

import argparse
import os
import shutil
import sys
from pathlib import Path

from .disk import BOOT_PATH, make_esp, make_gpt_esp
from .machine import Machine
from .scenario import DEFAULT_SCENARIO, platform_devices, platform_files


def main(argv: list) -> int:
    parser = argparse.ArgumentParser(prog="python3 -m uefi_vm", description=__doc__.splitlines()[0])
    parser.add_argument("image", type=Path, nargs="?",
                        help="PE32+ image to boot as " + BOOT_PATH + " from a plain FAT disk")
    parser.add_argument("--platform", type=Path, metavar="BUILD",
                        help="boot the reference platform built in BUILD (a GPT disk with the boot "
                             "application, the firmware volume and the scenario's files)")
    parser.add_argument("--scenario", type=Path, default=DEFAULT_SCENARIO,
                        help="scenario folder for --platform (default: scenarios/default)")
    parser.add_argument("--workdir", type=Path, required=True,
                        help="folder for the disk and the variable store (made fresh)")
    parser.add_argument("--secure-boot", action="store_true",
                        help="run OVMF's Secure Boot build (its test key enrolled) with the "
                             "platform's signed images; IMAGE must be signed to start")
    args = parser.parse_args(argv)
    if (args.image is None) == (args.platform is None):
        parser.error("give either an image or --platform BUILD")

    if args.workdir.exists():
        shutil.rmtree(args.workdir)
    args.workdir.mkdir(parents=True)
    devices, loader = [], None
    if args.platform:
        disk = make_gpt_esp(args.workdir / "disk.img",
                            platform_files(args.platform, args.scenario, args.secure_boot))
        devices, loader = platform_devices(args.platform, args.scenario, args.secure_boot)
    else:
        disk = make_esp(args.workdir / "disk.img", {BOOT_PATH: args.image})
    machine = Machine(args.workdir, disk, serial="stdio", trace=bool(args.platform),
                      display=bool(os.environ.get("DISPLAY")), secure_boot=args.secure_boot,
                      devices=devices, loader=loader)
    machine.start()
    return machine.wait()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
