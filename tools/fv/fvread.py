#!/usr/bin/env python3
"""Reads PI firmware volumes: the ones fvbuild.py writes and the firmware's own.

  fvread.py IMAGE            lists every file of every volume found in IMAGE
                             (a volume, or a flash image holding volumes):
                             GUID, type, user-interface name, PE32 size

Volumes nested in firmware-volume-image sections, also inside LZMA
GUID-defined sections, are read too. Every length is checked against the
bytes that hold it; a malformed structure raises FvError.
"""

import lzma
import sys
from dataclasses import dataclass, field
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import ffs  # noqa: E402


class FvError(ValueError):
    pass


@dataclass
class Section:
    type: int
    data: bytes


@dataclass
class FileEntry:
    guid: str
    type: int
    attributes: int
    sections: list = field(default_factory=list)
    raw: bytes = b""

    def first(self, section_type: int):
        for sec in self.sections:
            if sec.type == section_type:
                return sec
        return None

    @property
    def ui_name(self):
        sec = self.first(ffs.SECTION_USER_INTERFACE)
        if sec is None:
            return None
        return sec.data.decode("utf-16-le", errors="replace").split("\0", 1)[0]


@dataclass
class Volume:
    offset: int
    length: int
    attributes: int
    block_map: list
    files: list


def _take(data: bytes, offset: int, size: int) -> bytes:
    if offset < 0 or size < 0 or offset + size > len(data):
        raise FvError(f"{size} bytes at {offset:#x} lie outside {len(data):#x} bytes")
    return data[offset:offset + size]


def parse_volume_header(data: bytes, offset: int = 0):
    """Checks the header at offset; returns (length, attributes, header_length, block_map)."""
    (zero, fs_guid, length, signature, attributes, header_length, _checksum,
     ext_offset, _reserved, revision) = ffs.VOLUME_HEADER.unpack(_take(data, offset, ffs.VOLUME_HEADER.size))
    if signature != ffs.FV_SIGNATURE:
        raise FvError("no _FVH signature")
    if header_length < ffs.VOLUME_HEADER.size + ffs.BLOCK_MAP_ENTRY.size or header_length % 2:
        raise FvError(f"header length {header_length} is impossible")
    header = _take(data, offset, header_length)
    if ffs.checksum16(header) != 0:
        raise FvError("header checksum does not sum to zero")
    if length < header_length:
        raise FvError(f"volume length {length} below its header")
    _take(data, offset, length)
    block_map = []
    pos = ffs.VOLUME_HEADER.size
    while True:
        if pos + ffs.BLOCK_MAP_ENTRY.size > header_length:
            raise FvError("block map runs past the header")
        blocks, block_length = ffs.BLOCK_MAP_ENTRY.unpack_from(header, pos)
        pos += ffs.BLOCK_MAP_ENTRY.size
        if blocks == 0 and block_length == 0:
            break
        block_map.append((blocks, block_length))
    if sum(n * size for n, size in block_map) != length:
        raise FvError("block map does not cover the volume")
    if fs_guid not in (ffs.FFS2_GUID.bytes_le, ffs.FFS3_GUID.bytes_le):
        raise FvError("not a firmware file system volume")
    if revision != ffs.FV_REVISION:
        raise FvError(f"revision {revision}")
    first_file = header_length
    if ext_offset:
        # The extended header's size field follows its 16-byte GUID.
        ext_size = int.from_bytes(_take(data, offset + ext_offset + 16, 4), "little")
        first_file = max(first_file, ext_offset + ext_size)
    return length, attributes, first_file, block_map


def parse_sections(data: bytes, depth: int = 0) -> list:
    """The sections of a file body; encapsulations are opened."""
    if depth > 8:
        raise FvError("sections nested too deeply")
    out = []
    pos = 0
    while pos + ffs.SECTION_HEADER.size <= len(data):
        raw_size, sec_type = ffs.SECTION_HEADER.unpack_from(data, pos)
        size = int.from_bytes(raw_size, "little")
        header = ffs.SECTION_HEADER.size
        if size == ffs.MAX_24BIT_SIZE:
            size = ffs.SECTION_HEADER2_EXTRA.unpack(_take(data, pos + 4, 4))[0]
            header += ffs.SECTION_HEADER2_EXTRA.size
        if size < header:
            raise FvError(f"section of size {size} at {pos:#x}")
        body = _take(data, pos + header, size - header)
        if sec_type == ffs.SECTION_GUID_DEFINED:
            out += _guided_section(data[pos:pos + size], header, depth)
        else:
            out.append(Section(sec_type, body))
        pos = ffs.align(pos + size, ffs.SECTION_ALIGNMENT)
    return out


def _guided_section(sec: bytes, header: int, depth: int) -> list:
    guid, data_offset, _attributes = ffs.GUIDED_SECTION_HEADER.unpack(_take(sec, header, 20))
    payload = _take(sec, data_offset, len(sec) - data_offset)
    if guid == ffs.LZMA_SECTION_GUID.bytes_le:
        try:
            payload = lzma.decompress(payload, format=lzma.FORMAT_ALONE)
        except lzma.LZMAError as error:
            raise FvError(f"LZMA section: {error}") from None
        return parse_sections(payload, depth + 1)
    return [Section(ffs.SECTION_GUID_DEFINED, payload)]


def parse_volume(data: bytes, offset: int = 0) -> Volume:
    length, attributes, first_file, block_map = parse_volume_header(data, offset)
    volume = _take(data, offset, length)
    erased = 0xFF if attributes & ffs.FVB2_ERASE_POLARITY else 0x00
    files = []
    pos = ffs.align(first_file, ffs.FILE_ALIGNMENT)
    while pos + ffs.FILE_HEADER.size <= length:
        header = volume[pos:pos + ffs.FILE_HEADER.size]
        if header == bytes([erased]) * ffs.FILE_HEADER.size:
            break  # free space
        name, _hsum, _fsum, file_type, attrs, raw_size, state = ffs.FILE_HEADER.unpack(header)
        size = int.from_bytes(raw_size, "little")
        header_size = ffs.FILE_HEADER.size
        if attrs & ffs.FFS_ATTRIB_LARGE_FILE:
            size = ffs.FILE_HEADER2_EXTRA.unpack(_take(volume, pos + 24, 8))[0]
            header_size += ffs.FILE_HEADER2_EXTRA.size
        if size < header_size:
            raise FvError(f"file of size {size} at {pos:#x}")
        full = _take(volume, pos, size)
        check = bytearray(full[:header_size])
        check[17] = 0
        check[23] = 0
        if ffs.checksum8(bytes(check)) != 0:
            raise FvError(f"file header checksum at {pos:#x}")
        if erased:
            state = ~state & 0xFF
        valid = state & ffs.FILE_STATE_VALID == ffs.FILE_STATE_VALID and not state & ffs.FILE_STATE_DELETED
        if valid and file_type != ffs.FILE_TYPE_FFS_PAD:
            body = full[header_size:]
            files.append(FileEntry(ffs.guid_text(name), file_type, attrs, parse_sections(body), full))
        pos = ffs.align(pos + size, ffs.FILE_ALIGNMENT)
    return Volume(offset, length, attributes, block_map, files)


def find_volumes(data: bytes, step: int = 16) -> list:
    """Every well-formed volume in a flash image, volumes nested in files
    included, in the order found."""
    out = []
    pos = 0
    while pos + ffs.VOLUME_HEADER.size <= len(data):
        if data[pos + 40:pos + 44] == ffs.FV_SIGNATURE:
            try:
                volume = parse_volume(data, pos)
            except FvError:
                pos += step
                continue
            out.append(volume)
            for entry in volume.files:
                for sec in entry.sections:
                    if sec.type == ffs.SECTION_FIRMWARE_VOLUME_IMAGE:
                        out += find_volumes(sec.data, 8)
            pos += max(volume.length, step)
        else:
            pos += step
    return out


def all_files(data: bytes) -> list:
    return [entry for volume in find_volumes(data) for entry in volume.files]


def main(argv: list) -> int:
    if len(argv) != 1:
        print(__doc__.strip())
        return 2
    for entry in all_files(Path(argv[0]).read_bytes()):
        pe = entry.first(ffs.SECTION_PE32) or entry.first(ffs.SECTION_TE)
        print(f"{entry.guid} type {entry.type:#04x} {entry.ui_name or '-':32} "
              f"{len(pe.data) if pe else 0:>8}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
