#!/usr/bin/env python3
"""Figures of the images: the sizes of Penlow and Tarvik next to OVMF's own
boot-menu applications, and the time from Penlow's start to its first menu
on screen, as the reference platform measures it on OVMF under QEMU.

  scripts/bench_images.py [--build BUILD] [--runs N] [--no-boot]

The OVMF applications are read out of the firmware image itself
(OVMF_CODE_4M.fd) with the project's firmware-volume reader, which opens the
LZMA-compressed volume inside: the size shown is that of each application's
PE32 section, the image as it is loaded. The time comes from the platform's
trace (time stamp counter calibrated against Stall) over N boots of the
default scenario; under software emulation it is the emulated machine's
time, so compare runs on the same host only.
"""

import argparse
import statistics
import sys
import tempfile
import time
from pathlib import Path

from uefi_vm.disk import make_gpt_esp
from uefi_vm.machine import OVMF_CODE, Machine
from uefi_vm.scenario import DEFAULT_SCENARIO, platform_files

ROOT = Path(__file__).resolve().parents[1]
# The firmware-volume reader is a build tool, not a package: its folder goes
# on the path (as CTest does for its tests).
sys.path.insert(0, str(ROOT / "tools" / "fv"))
import ffs  # noqa: E402
import fvread  # noqa: E402

OVMF_APPS = ["BootManagerMenuApp", "UiApp"]


def ovmf_sizes(firmware: Path) -> dict:
    sizes = {}
    for entry in fvread.all_files(firmware.read_bytes()):
        name = entry.ui_name
        if name in OVMF_APPS and name not in sizes:
            pe = entry.first(ffs.SECTION_PE32) or entry.first(ffs.SECTION_TE)
            sizes[name] = len(pe.data) if pe else None
    return sizes


def menu_time_us(build: Path, timeout: float) -> int:
    """Boots the default scenario once; the platform's figure for Penlow's
    start to the first menu drawn, in microseconds."""
    with tempfile.TemporaryDirectory(prefix="oq-bench-") as tmp:
        work = Path(tmp)
        disk = make_gpt_esp(work / "disk.img", platform_files(build, DEFAULT_SCENARIO))
        machine = Machine(work, disk, trace=True)
        machine.start()
        try:
            deadline = time.monotonic() + timeout
            while time.monotonic() < deadline and machine.process.poll() is None:
                for name, fields in machine.trace_events():
                    if name == "timing":
                        return int(dict(fields)["penlow-start-to-menu-us"])
                time.sleep(0.2)
            raise RuntimeError("no menu within the time bound")
        finally:
            machine.process.kill()
            machine.wait(10)


def kib(size) -> str:
    return "absent" if size is None else f"{size:>9,d} bytes ({size / 1024:6.1f} KiB)"


def main(argv: list) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", type=Path, default=ROOT / "build")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--timeout", type=float, default=120)
    parser.add_argument("--no-boot", action="store_true", help="sizes only")
    args = parser.parse_args(argv)

    images = args.build / "uefi"
    ours = {
        "Penlow.efi (Startup Menu)": images / "startup_menu" / "Penlow.efi",
        "Tarvik.efi (ME boot driver)": images / "me_integration" / "Tarvik.efi",
    }
    print("Image sizes")
    for label, path in ours.items():
        print(f"  {label:34} {kib(path.stat().st_size) if path.exists() else 'not built'}")
    sizes = ovmf_sizes(OVMF_CODE)
    for name in OVMF_APPS:
        label = f"OVMF {name}"
        print(f"  {label:34} {kib(sizes.get(name)) if name in sizes else 'not in ' + OVMF_CODE.name}")

    if args.no_boot:
        return 0
    times = [menu_time_us(args.build, args.timeout) for _ in range(max(1, args.runs))]
    print(f"Penlow start to first menu drawn ({len(times)} boots of the default scenario, TCG)")
    print(f"  median {statistics.median(times) / 1000:8.1f} ms   "
          f"min {min(times) / 1000:8.1f} ms   max {max(times) / 1000:8.1f} ms")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
