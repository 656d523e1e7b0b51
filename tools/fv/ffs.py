"""Layouts of the PI firmware file system, version 2 (PI 1.8, volume 3).

Shared by the volume builder (fvbuild.py) and the volume reader (fvread.py):
the header layouts, the GUIDs and the two checksums, so that what one writes
the other reads by the same rules.
"""

import struct
import uuid

# Volume header (PI 1.8, volume 3, section 3.2.1): ZeroVector[16],
# FileSystemGuid, FvLength, Signature, Attributes, HeaderLength, Checksum,
# ExtHeaderOffset, Reserved, Revision; the block map follows at offset 56.
VOLUME_HEADER = struct.Struct("<16s16sQ4sIHHHBB")
assert VOLUME_HEADER.size == 56
BLOCK_MAP_ENTRY = struct.Struct("<II")
FV_SIGNATURE = b"_FVH"
FV_REVISION = 2

# Memory-mapped, erase polarity 1, read/write/lock capabilities and status,
# 16-byte alignment: the attributes that Debian's OVMF accepts for a volume
# handed to ProcessFirmwareVolume from memory.
FV_ATTRIBUTES = 0x0004FEFF
FVB2_ERASE_POLARITY = 0x00000800

FFS2_GUID = uuid.UUID("8c8ce578-8a3d-4f1c-9935-896185c32dd3")
FFS3_GUID = uuid.UUID("5473c07a-3dcb-4dca-bd6f-1e9689e7349a")

# File header (section 3.2.3): Name, IntegrityCheck.Header,
# IntegrityCheck.File, Type, Attributes, Size[3], State.
FILE_HEADER = struct.Struct("<16sBBBB3sB")
assert FILE_HEADER.size == 24
FILE_HEADER2_EXTRA = struct.Struct("<Q")  # ExtendedSize of a large file

FILE_TYPE_DRIVER = 0x07
FILE_TYPE_APPLICATION = 0x09
FILE_TYPE_FFS_PAD = 0xF0

FFS_ATTRIB_LARGE_FILE = 0x01
FFS_ATTRIB_CHECKSUM = 0x40
FFS_FIXED_CHECKSUM = 0xAA

# State bits as written (EFI_FILE_HEADER_CONSTRUCTION | EFI_FILE_HEADER_VALID
# | EFI_FILE_DATA_VALID); with erase polarity 1 the stored byte is inverted.
FILE_STATE_VALID = 0x07
FILE_STATE_DELETED = 0x10

FILE_ALIGNMENT = 8
SECTION_ALIGNMENT = 4
MAX_24BIT_SIZE = 0xFFFFFF

SECTION_HEADER = struct.Struct("<3sB")
SECTION_HEADER2_EXTRA = struct.Struct("<I")
SECTION_COMPRESSION = 0x01
SECTION_GUID_DEFINED = 0x02
SECTION_PE32 = 0x10
SECTION_TE = 0x12
SECTION_USER_INTERFACE = 0x15
SECTION_FIRMWARE_VOLUME_IMAGE = 0x17
SECTION_RAW = 0x19

# GUID-defined section payloads EDK II-built firmware uses: LZMA with the
# 13-byte "alone" header, which Python's lzma module reads as FORMAT_ALONE.
LZMA_SECTION_GUID = uuid.UUID("ee4e5898-3914-4259-9d6e-dc7bd79403cf")
GUIDED_SECTION_HEADER = struct.Struct("<16sHH")  # guid, DataOffset, Attributes


def guid_bytes(value) -> bytes:
    """The 16 bytes of a GUID as EFI_GUID stores it (mixed endian)."""
    return uuid.UUID(str(value)).bytes_le


def guid_text(raw: bytes) -> str:
    return str(uuid.UUID(bytes_le=bytes(raw))).upper()


def size24(value: int) -> bytes:
    if not 0 <= value <= MAX_24BIT_SIZE:
        raise ValueError(f"size {value} does not fit in 24 bits")
    return value.to_bytes(3, "little")


def checksum8(data: bytes) -> int:
    """The byte that makes the 8-bit sum of data plus itself zero."""
    return (-sum(data)) & 0xFF


def checksum16(data: bytes) -> int:
    """The word that makes the 16-bit sum of data's words plus itself zero."""
    if len(data) % 2:
        raise ValueError("16-bit checksum over an odd number of bytes")
    words = struct.unpack(f"<{len(data) // 2}H", data)
    return (-sum(words)) & 0xFFFF


def align(value: int, alignment: int) -> int:
    return (value + alignment - 1) // alignment * alignment
