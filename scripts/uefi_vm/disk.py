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


def _gpt_header(current: int, backup: int, entries_lba: int, last_usable: int, entries_crc: int,
                disk_guid: uuid.UUID) -> bytes:
    fields = [b"EFI PART", 0x00010000, 92, 0, 0, current, backup, 34, last_usable,
              disk_guid.bytes_le, entries_lba, GPT_ENTRIES, GPT_ENTRY_SIZE, entries_crc]
    layout = "<8sIIIIQQQQ16sQIII"
    header = struct.pack(layout, *fields)
    fields[3] = zlib.crc32(header)
    return struct.pack(layout, *fields).ljust(SECTOR, b"\0")


def write_gpt(disk: Path, esp_first: int, esp_last: int, disk_guid: uuid.UUID = DISK_GUID,
              esp_guid: uuid.UUID = ESP_GUID) -> None:
    """Writes a protective MBR and both GPT copies with one ESP (UEFI 2.10,
    section 5.3) into the disk file, whose size is already final."""
    sectors = disk.stat().st_size // SECTOR
    last = sectors - 1
    entry = struct.pack("<16s16sQQQ72s", ESP_TYPE.bytes_le, esp_guid.bytes_le, esp_first, esp_last, 0,
                        "EFI System".encode("utf-16-le"))
    entries = entry.ljust(GPT_ENTRIES * GPT_ENTRY_SIZE, b"\0")
    entries_crc = zlib.crc32(entries)
    mbr = bytearray(SECTOR)
    mbr[446:462] = struct.pack("<BBBBBBBBII", 0, 0, 2, 0, 0xEE, 0xFF, 0xFF, 0xFF, 1, min(last, 0xFFFFFFFF))
    mbr[510:512] = b"\x55\xaa"
    with open(disk, "r+b") as f:
        f.write(mbr)
        f.write(_gpt_header(1, last, 2, last - 33, entries_crc, disk_guid))
        f.write(entries)
        f.seek((last - 32) * SECTOR)
        f.write(entries)
        f.write(_gpt_header(last, 1, last - 32, last - 33, entries_crc, disk_guid))


def make_gpt_esp(disk: Path, files: dict, name: str | None = None) -> Path:
    """Writes a GPT disk whose one partition, the ESP, is a FAT32 file system
    holding `files` ({path on the ESP: host file}), without root: Python
    writes the partition table, mtools formats and fills the partition
    through an offset into the disk file. A `name` gives a second disk of
    the same machine GUIDs of its own (the boot disk's are fixed)."""
    disk = Path(disk)
    with open(disk, "wb") as f:
        f.truncate(ESP_OFFSET + ESP_BYTES + ESP_OFFSET)
    first = ESP_OFFSET // SECTOR
    guids = {}
    if name:
        guids = {"disk_guid": uuid.uuid5(uuid.NAMESPACE_URL, f"oq-preboot/{name}/disk"),
                 "esp_guid": uuid.uuid5(uuid.NAMESPACE_URL, f"oq-preboot/{name}/esp")}
    write_gpt(disk, first, first + ESP_BYTES // SECTOR - 1, **guids)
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


# ---- CD-ROM with an El Torito boot image ----------------------------------------

# A 2.88 MB floppy format for the boot image: FAT12, room for a loader.
EL_TORITO_IMAGE_KIB = 2880


def make_el_torito_iso(iso: Path, files: dict) -> Path:
    """Writes an ISO 9660 image with xorriso whose El Torito catalog holds one
    no-emulation boot entry for EFI (platform 0xEF): a FAT image holding
    `files` ({path on the ESP: host file}), the form firmware boots a UEFI CD
    from (UEFI 2.10, section 13.3.2.1)."""
    iso = Path(iso)
    staging = iso.with_suffix(".tree")
    if staging.exists():
        for path in sorted(staging.rglob("*"), reverse=True):
            path.unlink() if path.is_file() else path.rmdir()
    staging.mkdir(parents=True)
    boot_image = staging / "efiboot.img"
    with open(boot_image, "wb") as f:
        f.truncate(EL_TORITO_IMAGE_KIB * 1024)
    _mtools("mformat", "-i", str(boot_image), "-f", str(EL_TORITO_IMAGE_KIB), "::")
    _copy_tree(str(boot_image), files)
    subprocess.run(["xorriso", "-as", "mkisofs", "-quiet", "-o", str(iso), "-V", "OQ-CD", "-J", "-R",
                    "-e", boot_image.name, "-no-emul-boot", str(staging)],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    return iso

