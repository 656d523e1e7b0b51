"""Boot disks: a plain FAT disk, or a GPT disk whose one partition is the ESP,
filled from {path on the ESP: host file} with mtools, without root."""

import os
import struct
import subprocess
import uuid
import zlib
from pathlib import Path

# mformat needs at least this much for FAT32; smaller disks come out FAT16
# or fail, and OVMF boots either, but one size keeps runs alike.
DISK_BYTES = 64 * 1024 * 1024

BOOT_PATH = "EFI/BOOT/BOOTX64.EFI"


def _mtools(*args: str) -> None:
    env = dict(os.environ, MTOOLS_SKIP_CHECK="1")
    subprocess.run(args, check=True, env=env, stdout=subprocess.DEVNULL)


def make_esp(disk: Path, files: dict) -> Path:
    """Writes a FAT disk image holding `files` ({path on the ESP: host file}).

    Paths on the ESP use '/' and are relative to the root, e.g. BOOT_PATH.
    """
    disk = Path(disk)
    with open(disk, "wb") as f:
        f.truncate(DISK_BYTES)
    _mtools("mformat", "-i", str(disk), "-F", "::")
    _copy_tree(str(disk), files)
    return disk


# ---- GPT boot disk ------------------------------------------------------------

SECTOR = 512
ESP_OFFSET = 1024 * 1024          # the ESP starts at 1 MiB, as partitioning tools place it
ESP_BYTES = 64 * 1024 * 1024      # enough for FAT32
GPT_ENTRIES = 128
GPT_ENTRY_SIZE = 128
ESP_TYPE = uuid.UUID("c12a7328-f81f-11d2-ba4b-00a0c93ec93b")
# Fixed GUIDs keep the disk, and so the device paths the firmware records in
# its boot options, the same from run to run.
DISK_GUID = uuid.uuid5(uuid.NAMESPACE_URL, "oq-preboot/disk")
ESP_GUID = uuid.uuid5(uuid.NAMESPACE_URL, "oq-preboot/esp")


def _gpt_header(current: int, backup: int, entries_lba: int, last_usable: int, entries_crc: int) -> bytes:
    fields = [b"EFI PART", 0x00010000, 92, 0, 0, current, backup, 34, last_usable,
              DISK_GUID.bytes_le, entries_lba, GPT_ENTRIES, GPT_ENTRY_SIZE, entries_crc]
    layout = "<8sIIIIQQQQ16sQIII"
    header = struct.pack(layout, *fields)
    fields[3] = zlib.crc32(header)
    return struct.pack(layout, *fields).ljust(SECTOR, b"\0")


def write_gpt(disk: Path, esp_first: int, esp_last: int) -> None:
    """Writes a protective MBR and both GPT copies with one ESP (UEFI 2.10,
    section 5.3) into the disk file, whose size is already final."""
    sectors = disk.stat().st_size // SECTOR
    last = sectors - 1
    entry = struct.pack("<16s16sQQQ72s", ESP_TYPE.bytes_le, ESP_GUID.bytes_le, esp_first, esp_last, 0,
                        "EFI System".encode("utf-16-le"))
    entries = entry.ljust(GPT_ENTRIES * GPT_ENTRY_SIZE, b"\0")
    entries_crc = zlib.crc32(entries)
    mbr = bytearray(SECTOR)
    mbr[446:462] = struct.pack("<BBBBBBBBII", 0, 0, 2, 0, 0xEE, 0xFF, 0xFF, 0xFF, 1, min(last, 0xFFFFFFFF))
    mbr[510:512] = b"\x55\xaa"
    with open(disk, "r+b") as f:
        f.write(mbr)
        f.write(_gpt_header(1, last, 2, last - 33, entries_crc))
        f.write(entries)
        f.seek((last - 32) * SECTOR)
        f.write(entries)
        f.write(_gpt_header(last, 1, last - 32, last - 33, entries_crc))


def make_gpt_esp(disk: Path, files: dict) -> Path:
    """Writes a GPT disk whose one partition, the ESP, is a FAT32 file system
    holding `files` ({path on the ESP: host file}), without root: Python
    writes the partition table, mtools formats and fills the partition
    through an offset into the disk file."""
    disk = Path(disk)
    with open(disk, "wb") as f:
        f.truncate(ESP_OFFSET + ESP_BYTES + ESP_OFFSET)
    first = ESP_OFFSET // SECTOR
    write_gpt(disk, first, first + ESP_BYTES // SECTOR - 1)
    image = f"{disk}@@{ESP_OFFSET}"
    _mtools("mformat", "-i", image, "-F", "-T", str(ESP_BYTES // SECTOR), "-v", "OQ-ESP", "::")
    _copy_tree(image, files)
    return disk


def _copy_tree(image: str, files: dict) -> None:
    made = set()
    for esp_path, host_file in files.items():
        parts = esp_path.strip("/").split("/")
        for depth in range(1, len(parts)):
            folder = "/".join(parts[:depth])
            if folder.upper() not in made:
                _mtools("mmd", "-D", "s", "-i", image, "::/" + folder)
                made.add(folder.upper())
        _mtools("mcopy", "-o", "-i", image, str(host_file), "::/" + "/".join(parts))
