#!/usr/bin/env python3
"""Builds a firmware volume in the PI firmware file system, version 2.

The reference platform hands this volume to the DXE core, which publishes it
with Firmware Volume 2 and a memory-mapped device path, so that LoadImage
finds each image by its file GUID the way it finds the firmware's own.

  fvbuild.py --out VOLUME.fv --app GUID IMAGE.efi NAME [--app ...]
             [--driver GUID IMAGE.efi NAME] [--block-size 4096]

Each file holds a PE32 section (0x10) with the image and a user-interface
section (0x15) with NAME. Files are 8-byte aligned and separated and followed
by erased bytes (0xFF, erase polarity 1). The header checksums are real; the
data checksum is the fixed 0xAA of a file without the checksum attribute.
"""

import argparse
import sys
import uuid
from dataclasses import dataclass
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import ffs  # noqa: E402

ERASED = 0xFF


@dataclass
class FvFile:
    guid: uuid.UUID
    file_type: int
    image: bytes
    name: str


def section(section_type: int, payload: bytes) -> bytes:
    return ffs.SECTION_HEADER.pack(ffs.size24(ffs.SECTION_HEADER.size + len(payload)), section_type) + payload


def ui_section(name: str) -> bytes:
    text = (name + "\0").encode("utf-16-le")
    if any(ord(c) > 0xFFFF for c in name):
        raise ValueError(f"file name {name!r} is not UCS-2")
    return section(ffs.SECTION_USER_INTERFACE, text)


def file_bytes(entry: FvFile) -> bytes:
    """One FFS file: header, then the PE32 and UI sections, each 4-aligned."""
    body = bytearray()
    for part in (section(ffs.SECTION_PE32, entry.image), ui_section(entry.name)):
        # Sections are aligned relative to the file start; the header is 24
        # bytes, itself a multiple of 4.
        body += bytes([0]) * (ffs.align(len(body), ffs.SECTION_ALIGNMENT) - len(body))
        body += part
    total = ffs.FILE_HEADER.size + len(body)
    header = bytearray(ffs.FILE_HEADER.pack(
        ffs.guid_bytes(entry.guid), 0, 0, entry.file_type, 0, ffs.size24(total), 0))
    # The header checksum is taken with State and IntegrityCheck.File zero.
    header[16] = ffs.checksum8(header)
    header[17] = ffs.FFS_FIXED_CHECKSUM
    # Erase polarity 1: state bits are set by clearing them.
    header[23] = ~ffs.FILE_STATE_VALID & 0xFF
    return bytes(header) + bytes(body)


def volume_header(length: int, block_size: int) -> bytes:
    block_map = (ffs.BLOCK_MAP_ENTRY.pack(length // block_size, block_size)
                 + ffs.BLOCK_MAP_ENTRY.pack(0, 0))
    header_length = ffs.VOLUME_HEADER.size + len(block_map)
    header = bytearray(ffs.VOLUME_HEADER.pack(
        bytes(16), ffs.FFS2_GUID.bytes_le, length, ffs.FV_SIGNATURE, ffs.FV_ATTRIBUTES,
        header_length, 0, 0, 0, ffs.FV_REVISION) + block_map)
    checksum = ffs.checksum16(bytes(header))
    header[50:52] = checksum.to_bytes(2, "little")
    return bytes(header)


def build_volume(files: list, block_size: int = 4096) -> bytes:
    if block_size <= 0 or block_size % ffs.FILE_ALIGNMENT:
        raise ValueError("block size must be a positive multiple of 8")
    seen = set()
    for entry in files:
        if entry.guid in seen:
            raise ValueError(f"file GUID {entry.guid} appears twice")
        seen.add(entry.guid)
    header_length = ffs.VOLUME_HEADER.size + 2 * ffs.BLOCK_MAP_ENTRY.size
    body = bytearray()
    offset = header_length
    for entry in files:
        start = ffs.align(offset, ffs.FILE_ALIGNMENT)
        body += bytes([ERASED]) * (start - offset)
        data = file_bytes(entry)
        body += data
        offset = start + len(data)
    length = ffs.align(offset, block_size)
    body += bytes([ERASED]) * (length - offset)
    return volume_header(length, block_size) + bytes(body)


def main(argv: list) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", type=Path, required=True)
    parser.add_argument("--app", nargs=3, action="append", default=[], metavar=("GUID", "IMAGE", "NAME"))
    parser.add_argument("--driver", nargs=3, action="append", default=[], metavar=("GUID", "IMAGE", "NAME"))
    parser.add_argument("--block-size", type=int, default=4096)
    args = parser.parse_args(argv)

    files = []
    for kind, entries in ((ffs.FILE_TYPE_APPLICATION, args.app), (ffs.FILE_TYPE_DRIVER, args.driver)):
        for guid, image, name in entries:
            files.append(FvFile(uuid.UUID(guid), kind, Path(image).read_bytes(), name))
    try:
        data = build_volume(files, args.block_size)
    except ValueError as error:
        print(f"fvbuild: {error}", file=sys.stderr)
        return 1
    args.out.parent.mkdir(parents=True, exist_ok=True)
    tmp = args.out.with_suffix(args.out.suffix + ".tmp")
    tmp.write_bytes(data)
    tmp.replace(args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
