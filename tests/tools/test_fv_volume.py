#!/usr/bin/env python3
"""The firmware-volume builder against the layout the DXE core checks, and
the reader against corrupt volumes. Host only; no QEMU."""

import struct
import unittest
import uuid

import ffs
import fvbuild
import fvread

SETUP = uuid.UUID("96d0626b-71d5-4001-ac71-e05b103bd45d")
PENLOW = uuid.UUID("9d8243e8-8381-453d-aceb-c350ee7757ca")
# Odd sizes, so the padding between sections and files is exercised.
IMAGE_A = b"MZ" + bytes(range(256)) * 3 + b"\x01"
IMAGE_B = b"MZ" + b"\x5a" * 1001


def two_file_volume() -> bytes:
    return fvbuild.build_volume([
        fvbuild.FvFile(PENLOW, ffs.FILE_TYPE_APPLICATION, IMAGE_A, "Penlow"),
        fvbuild.FvFile(SETUP, ffs.FILE_TYPE_APPLICATION, IMAGE_B, "SetupApplication"),
    ])


class VolumeLayout(unittest.TestCase):
    def setUp(self):
        self.fv = two_file_volume()

    def test_header_fields(self):
        zero, fs, length, sig, attrs, hlen, _sum, ext, _res, rev = ffs.VOLUME_HEADER.unpack_from(self.fv)
        self.assertEqual(zero, bytes(16))
        self.assertEqual(fs, ffs.FFS2_GUID.bytes_le)
        self.assertEqual((sig, attrs, hlen, ext, rev), (b"_FVH", 0x0004FEFF, 72, 0, 2))
        self.assertEqual(length, len(self.fv))
        self.assertEqual(length % 4096, 0)
        self.assertEqual(struct.unpack_from("<IIII", self.fv, 56), (length // 4096, 4096, 0, 0))
        self.assertEqual(sum(struct.unpack_from("<36H", self.fv)) & 0xFFFF, 0)

    def test_files_are_aligned_checked_and_valid(self):
        offsets = [72]
        first_size = int.from_bytes(self.fv[72 + 20:72 + 23], "little")
        offsets.append(ffs.align(72 + first_size, 8))
        for offset, guid in zip(offsets, (PENLOW, SETUP)):
            header = self.fv[offset:offset + 24]
            self.assertEqual(offset % 8, 0)
            self.assertEqual(header[:16], guid.bytes_le)
            self.assertEqual(header[17], 0xAA, "fixed data checksum")
            self.assertEqual(header[18], 0x09, "application")
            self.assertEqual(header[19], 0, "no attributes")
            self.assertEqual(header[23], 0xF8, "valid state under erase polarity 1")
            zeroed = bytearray(header)
            zeroed[17] = zeroed[23] = 0
            self.assertEqual(sum(zeroed) & 0xFF, 0, "header checksum")
        # Padding between the files and the free space are erased bytes.
        end_of_first = 72 + first_size
        self.assertEqual(set(self.fv[end_of_first:offsets[1]]), {0xFF} if offsets[1] > end_of_first else set())
        second_size = int.from_bytes(self.fv[offsets[1] + 20:offsets[1] + 23], "little")
        self.assertEqual(set(self.fv[offsets[1] + second_size:]), {0xFF})

    def test_round_trip_through_the_reader(self):
        volume = fvread.parse_volume(self.fv)
        self.assertEqual([f.guid for f in volume.files], [str(PENLOW).upper(), str(SETUP).upper()])
        self.assertEqual([f.ui_name for f in volume.files], ["Penlow", "SetupApplication"])
        self.assertEqual(volume.files[0].first(ffs.SECTION_PE32).data, IMAGE_A)
        self.assertEqual(volume.files[1].first(ffs.SECTION_PE32).data, IMAGE_B)
        self.assertEqual(fvread.find_volumes(bytes(4096) + self.fv)[0].offset, 4096)

    def test_builder_refuses_what_it_cannot_write(self):
        cases = {
            "duplicate GUID": [fvbuild.FvFile(SETUP, 9, IMAGE_A, "a"), fvbuild.FvFile(SETUP, 9, IMAGE_B, "b")],
            "file over 16 MiB": [fvbuild.FvFile(SETUP, 9, bytes(0x1000000), "big")],
            "name outside UCS-2": [fvbuild.FvFile(SETUP, 9, IMAGE_A, "\U0001F600")],
        }
        for name, files in cases.items():
            with self.subTest(name), self.assertRaises(ValueError):
                fvbuild.build_volume(files)


def corrupt(fv: bytes, offset: int, value: bytes) -> bytes:
    out = bytearray(fv)
    out[offset:offset + len(value)] = value
    return bytes(out)


class CorruptVolumes(unittest.TestCase):
    def test_reader_rejects_each_corruption(self):
        fv = two_file_volume()
        first_size = int.from_bytes(fv[92:95], "little")
        cases = {
            "signature": corrupt(fv, 40, b"_FVX"),
            "header checksum": corrupt(fv, 50, b"\x00\x00"),
            "volume longer than the data": fv[:-1],
            "file header checksum": corrupt(fv, 72 + 16, bytes([fv[72 + 16] ^ 1])),
            "file size past the volume": corrupt(fv, 72 + 20, b"\xff\xff\x7f"),
            "section size past the file": corrupt(fv, 72 + 24, (first_size + 8).to_bytes(3, "little")),
            "section size below its header": corrupt(fv, 72 + 24, b"\x02\x00\x00"),
        }
        for name, data in cases.items():
            with self.subTest(name), self.assertRaises(fvread.FvError):
                # A changed file header needs its checksum fixed to reach the
                # size checks; the checksum case itself keeps the bad sum.
                if name in ("file size past the volume",):
                    data = fix_file_checksum(data, 72)
                fvread.parse_volume(data)


def fix_file_checksum(fv: bytes, offset: int) -> bytes:
    header = bytearray(fv[offset:offset + 24])
    header[16] = 0
    header[17] = header[23] = 0
    out = bytearray(fv)
    out[offset + 16] = ffs.checksum8(bytes(header))
    return bytes(out)


if __name__ == "__main__":
    unittest.main()
