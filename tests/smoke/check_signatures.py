#!/usr/bin/env python3
"""Checks the signed copies of the images that the Secure Boot runs use.

  check_signatures.py --cert CERT UNSIGNED=SIGNED ... [--volume FV IMAGE ...]

Each SIGNED image must carry an Authenticode signature that verifies with
CERT (the certificate the firmware's db holds), and its UNSIGNED original
must still carry none: the ordinary runs and the scenarios that place an
unsigned image rely on it. Every application of the volume FV must be one of
the IMAGEs, byte for byte, and every IMAGE must be in it.
"""

import argparse
import subprocess
import sys
from pathlib import Path

import ffs
from fvread import all_files


def sbverify(*args: str) -> subprocess.CompletedProcess:
    return subprocess.run(["sbverify", *args], capture_output=True, text=True)


def check_pair(cert: Path, unsigned: Path, signed: Path) -> list:
    faults = []
    for image in (unsigned, signed):
        if not image.is_file():
            return [f"{image} is missing"]
    result = sbverify("--cert", str(cert), str(signed))
    if result.returncode != 0:
        faults.append(f"{signed} does not verify with {cert}: {result.stdout}{result.stderr}".strip())
    result = sbverify("--list", str(unsigned))
    if "No signature table present" not in result.stdout + result.stderr:
        faults.append(f"{unsigned} carries a signature: {result.stdout}".strip())
    return faults


def check_volume(volume: Path, images: list) -> list:
    wanted = {image.read_bytes(): image for image in images}
    found = set()
    faults = []
    for entry in all_files(volume.read_bytes()):
        pe = entry.first(ffs.SECTION_PE32)
        if pe is None:
            continue
        if pe.data not in wanted:
            faults.append(f"{volume}: {entry.ui_name or entry.guid} is none of the signed images")
        found.add(pe.data)
    faults += [f"{volume} lacks {image}" for data, image in wanted.items() if data not in found]
    return faults


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", type=Path, required=True)
    parser.add_argument("pairs", nargs="+", metavar="UNSIGNED=SIGNED")
    parser.add_argument("--volume", nargs="+", metavar="FV IMAGE", type=Path)
    args = parser.parse_args()

    faults = []
    for pair in args.pairs:
        unsigned, _, signed = pair.partition("=")
        faults += check_pair(args.cert, Path(unsigned), Path(signed))
    if args.volume:
        volume, *images = args.volume
        faults += check_volume(volume, images)
    for fault in faults:
        print("FAIL:", fault)
    if not faults:
        print(f"ok: {len(args.pairs)} signed images verify, their originals are unsigned")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
