#!/usr/bin/env python3
"""Checks the headers of the built UEFI images.

  check_pe_images.py IMAGE=SUBSYSTEM ...

Firmware refuses an image whose PE32+ optional header is missing, whose
machine is not x64, or whose subsystem does not match how it is started
(LoadImage starts subsystem 10 as an application; a boot-service driver,
11, stays resident). An image without relocations cannot be placed at any
address but its preferred one, which firmware does not promise.
"""

import struct
import sys
from pathlib import Path

MACHINE_X64 = 0x8664
PE32_PLUS_MAGIC = 0x20B
RELOCS_STRIPPED = 0x0001
EXECUTABLE_IMAGE = 0x0002


class PeError(Exception):
    pass


def read_headers(data: bytes) -> dict:
    """Reads the fields checked here from a PE image, bounds-checked."""
    def unpack(fmt: str, offset: int):
        size = struct.calcsize(fmt)
        if offset < 0 or offset + size > len(data):
            raise PeError(f"header runs past the end of the file at {offset:#x}")
        return struct.unpack_from(fmt, data, offset)

    (mz,) = unpack("<2s", 0)
    if mz != b"MZ":
        raise PeError("no MZ header")
    (pe_offset,) = unpack("<I", 0x3C)
    (signature,) = unpack("<4s", pe_offset)
    if signature != b"PE\0\0":
        raise PeError("no PE signature")
    machine, _, _, _, _, optional_size, characteristics = unpack("<HHIIIHH", pe_offset + 4)
    optional = pe_offset + 24
    if optional_size < 2:
        raise PeError("no optional header")
    (magic,) = unpack("<H", optional)
    # Subsystem sits at offset 68 of the optional header in both PE32 and PE32+.
    (subsystem,) = unpack("<H", optional + 68)
    return {"machine": machine, "characteristics": characteristics,
            "magic": magic, "subsystem": subsystem}


def check(path: Path, subsystem: int) -> list:
    if not path.is_file():
        return [f"{path} is missing (the uefi_images target builds it)"]
    try:
        h = read_headers(path.read_bytes())
    except PeError as e:
        return [f"{path.name}: {e}"]
    faults = []
    if h["magic"] != PE32_PLUS_MAGIC:
        faults.append(f"{path.name}: optional-header magic {h['magic']:#x}, not PE32+ {PE32_PLUS_MAGIC:#x}")
    if h["machine"] != MACHINE_X64:
        faults.append(f"{path.name}: machine {h['machine']:#x}, not x64")
    if h["subsystem"] != subsystem:
        faults.append(f"{path.name}: subsystem {h['subsystem']}, expected {subsystem}")
    if not h["characteristics"] & EXECUTABLE_IMAGE:
        faults.append(f"{path.name}: not marked executable")
    if h["characteristics"] & RELOCS_STRIPPED:
        faults.append(f"{path.name}: relocations stripped")
    return faults


def main(args: list) -> int:
    if not args:
        print(__doc__)
        return 2
    faults = []
    for arg in args:
        image, _, subsystem = arg.rpartition("=")
        found = check(Path(image), int(subsystem))
        faults += found
        if not found:
            print(f"ok: {Path(image).name} is PE32+ x64, subsystem {subsystem}")
    for fault in faults:
        print("FAIL:", fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
