#!/usr/bin/env python3
"""Runs the project's UEFI images on OVMF under QEMU.

One place for the disk layout and the QEMU command line, shared by
scripts/run.sh (serial console on the user's terminal) and the QEMU tests
(serial console to a log, a time bound, QMP when they drive the keyboard).

OQ_OVMF_DIR names another folder holding OVMF_CODE_4M.fd and OVMF_VARS_4M.fd;
OQ_QEMU_ACCEL=kvm uses hardware virtualisation where /dev/kvm is usable (the
default, tcg, runs anywhere).
"""

import argparse
import json
import os
import re
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time
import uuid
import zlib
from dataclasses import dataclass, field
from pathlib import Path

OVMF_DIR = Path(os.environ.get("OQ_OVMF_DIR", "/usr/share/OVMF"))
OVMF_CODE = OVMF_DIR / "OVMF_CODE_4M.fd"
OVMF_VARS = OVMF_DIR / "OVMF_VARS_4M.fd"

# mformat needs at least this much for FAT32; smaller disks come out FAT16
# or fail, and OVMF boots either, but one size keeps runs alike.
DISK_BYTES = 64 * 1024 * 1024

BOOT_PATH = "EFI/BOOT/BOOTX64.EFI"

# ConOut reaches the serial port through OVMF's terminal driver, which adds
# cursor moves, colours and mode sets around the text.
_ESCAPES = re.compile(
    r"\x1b\[[0-?]*[ -/]*[@-~]"      # CSI: ESC [ params final
    r"|\x1b\][^\x07\x1b]*(?:\x07|\x1b\\)"  # OSC: ESC ] ... BEL or ST
    r"|\x1b[()][0-9A-Za-z]"         # character set selection
    r"|\x1b[@-_]"                   # any other two-byte escape
)


def strip_escapes(text: str) -> str:
    """Returns the serial text without terminal escape sequences or CRs."""
    return _ESCAPES.sub("", text).replace("\r", "")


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


# ---- The reference platform's boot disk ---------------------------------------

ROOT = Path(__file__).resolve().parents[1]
DEFAULT_SCENARIO = ROOT / "scenarios" / "default"
# A scenario folder's files go to the ESP under the same relative paths,
# except this one: it names built images to put on the ESP, one per line as
# "ESP/PATH = IMAGE" (IMAGE relative to the image tree's platform folder).
ESP_IMAGES = "esp-images.txt"


def platform_files(build: Path, scenario: Path) -> dict:
    """{ESP path: host file} of a boot disk for `scenario` from the images
    built in `build`."""
    images = Path(build) / "uefi" / "platform"
    files = {
        BOOT_PATH: images / "OqBootManager.efi",
        "OQ/IMAGES.FV": images / "OqImages.fv",
    }
    scenario = Path(scenario)
    if not scenario.is_dir():
        raise FileNotFoundError(f"scenario folder {scenario} does not exist")
    for path in sorted(scenario.rglob("*")):
        rel = path.relative_to(scenario).as_posix()
        if path.is_file() and rel != ESP_IMAGES:
            files[rel] = path
    listing = scenario / ESP_IMAGES
    if listing.exists():
        for number, line in enumerate(listing.read_text().splitlines(), 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            esp_path, sep, image = (part.strip() for part in line.partition("="))
            if not sep or not esp_path or not image or ".." in Path(image).parts:
                raise ValueError(f"{listing}:{number}: expected 'ESP/PATH = IMAGE'")
            files[esp_path] = images / image
    missing = [str(f) for f in files.values() if not Path(f).is_file()]
    if missing:
        raise FileNotFoundError("not built: " + ", ".join(missing))
    return files


# ---- QMP ------------------------------------------------------------------------

class Qmp:
    """A QMP connection (QEMU's machine protocol) for the keyboard and the screen."""

    def __init__(self, path: Path, timeout: float = 30):
        deadline = time.monotonic() + timeout
        while True:
            try:
                self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                self.sock.settimeout(timeout)
                self.sock.connect(str(path))
                break
            except (FileNotFoundError, ConnectionRefusedError):
                self.sock.close()
                if time.monotonic() > deadline:
                    raise TimeoutError(f"no QMP socket at {path}")
                time.sleep(0.1)
        self.buffer = b""
        self._read()  # greeting
        self.command("qmp_capabilities")

    def _read(self) -> dict:
        while b"\n" not in self.buffer:
            data = self.sock.recv(65536)
            if not data:
                raise ConnectionError("QMP connection closed")
            self.buffer += data
        line, self.buffer = self.buffer.split(b"\n", 1)
        return json.loads(line)

    def command(self, name: str, **arguments) -> dict:
        message = {"execute": name}
        if arguments:
            message["arguments"] = arguments
        self.sock.sendall(json.dumps(message).encode() + b"\n")
        while True:
            reply = self._read()
            if "return" in reply:
                return reply["return"]
            if "error" in reply:
                raise RuntimeError(f"QMP {name}: {reply['error']}")
            # anything else is an asynchronous event

    def send_key(self, *qcodes: str, hold_ms: int = 50) -> None:
        """Presses the keys together (one qcode each: "f1", "down", "ret")."""
        self.command("send-key", keys=[{"type": "qcode", "data": q} for q in qcodes], **{"hold-time": hold_ms})

    def screendump(self, path: Path) -> None:
        self.command("screendump", filename=str(path))

    def close(self) -> None:
        self.sock.close()


@dataclass
class Machine:
    """One QEMU q35 machine with OVMF booting `disk`.

    Each machine gets its own copy of the variable store in `workdir`, so
    non-volatile variables survive resets within one run and no run sees
    another's. `serial` is "stdio" (the user's terminal, with the QEMU
    monitor on Ctrl-A c) or a log path.
    """

    workdir: Path
    disk: Path
    serial: str = "log"
    qmp_socket: Path | None = None
    trace: bool = False             # the platform's trace port to trace.log
    display: bool = False
    memory_mib: int = 256
    extra_args: list = field(default_factory=list)

    def __post_init__(self):
        self.workdir = Path(self.workdir)
        self.vars = self.workdir / "OVMF_VARS.fd"
        self.serial_log = self.workdir / "serial.log"
        self.qemu_log = self.workdir / "qemu.log"
        self.trace_log = self.workdir / "trace.log"
        if not self.vars.exists():
            shutil.copyfile(OVMF_VARS, self.vars)
        self.process = None

    def command(self) -> list:
        accel = os.environ.get("OQ_QEMU_ACCEL", "tcg")
        cmd = [
            "qemu-system-x86_64", "-machine", "q35", "-accel", accel,
            "-m", str(self.memory_mib), "-no-reboot", "-net", "none",
            "-drive", f"if=pflash,format=raw,readonly=on,file={OVMF_CODE}",
            "-drive", f"if=pflash,format=raw,file={self.vars}",
            "-drive", f"format=raw,file={self.disk}",
        ]
        if not self.display:
            cmd += ["-display", "none"]
        if self.serial == "stdio":
            cmd += ["-serial", "mon:stdio"]
        else:
            cmd += ["-serial", f"file:{self.serial_log}"]
        if self.qmp_socket:
            cmd += ["-qmp", f"unix:{self.qmp_socket},server,nowait"]
        if self.trace:
            # The reference platform writes its event trace to port 0x402.
            cmd += ["-debugcon", f"file:{self.trace_log}", "-global", "isa-debugcon.iobase=0x402"]
        return cmd + list(self.extra_args)

    def start(self) -> subprocess.Popen:
        if self.serial == "stdio":
            self.process = subprocess.Popen(self.command())
        else:
            # QEMU's own messages go to a file: a pipe nobody reads while
            # it runs could fill and stall the machine.
            with open(self.qemu_log, "wb") as log:
                self.process = subprocess.Popen(
                    self.command(), stdin=subprocess.DEVNULL,
                    stdout=log, stderr=subprocess.STDOUT)
        return self.process

    def wait(self, timeout: float | None = None) -> int | None:
        """Waits for QEMU to end; returns its exit status, or None after
        killing it when `timeout` seconds passed first."""
        try:
            self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            return None
        return self.process.returncode

    def qemu_output(self) -> str:
        if not self.qemu_log.exists():
            return ""
        return self.qemu_log.read_text(errors="replace")

    def serial_text(self) -> str:
        if not self.serial_log.exists():
            return ""
        return strip_escapes(self.serial_log.read_bytes().decode(errors="replace"))

    def trace_events(self) -> list:
        """The platform's trace lines so far, as (event, [(key, value), ...])."""
        if not self.trace_log.exists():
            return []
        return parse_trace(self.trace_log.read_bytes().decode("utf-8", errors="replace"))


def parse_trace(text: str) -> list:
    events = []
    # The port is written a byte at a time: a line without its newline yet
    # is still being written and is left for the next read.
    complete = text[:text.rfind("\n") + 1]
    for line in complete.splitlines():
        if not line.startswith("OQ "):
            continue  # firmware debug output on the same port
        name, *fields = line[3:].split("|")
        events.append((name, [tuple(f.split("=", 1)) if "=" in f else (f, "") for f in fields]))
    return events


@dataclass
class BootResult:
    status: int | None  # QEMU's exit status; None when it was killed
    serial: str         # serial log without escape sequences
    qemu_output: str

    @property
    def timed_out(self) -> bool:
        return self.status is None


def boot_image(image: Path, timeout: float, workdir: Path | None = None) -> BootResult:
    """Boots `image` as the ESP's default boot application with the serial
    console to a log, and waits at most `timeout` seconds for QEMU to end."""
    with tempfile.TemporaryDirectory(prefix="oq-vm-") as tmp:
        work = Path(workdir or tmp)
        work.mkdir(parents=True, exist_ok=True)
        disk = make_esp(work / "disk.img", {BOOT_PATH: image})
        machine = Machine(work, disk)
        machine.start()
        status = machine.wait(timeout)
        return BootResult(status, machine.serial_text(), machine.qemu_output())


def main(argv: list) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("image", type=Path, nargs="?",
                        help="PE32+ image to boot as " + BOOT_PATH + " from a plain FAT disk")
    parser.add_argument("--platform", type=Path, metavar="BUILD",
                        help="boot the reference platform built in BUILD (a GPT disk with the boot "
                             "application, the firmware volume and the scenario's files)")
    parser.add_argument("--scenario", type=Path, default=DEFAULT_SCENARIO,
                        help="scenario folder for --platform (default: scenarios/default)")
    parser.add_argument("--workdir", type=Path, required=True,
                        help="folder for the disk and the variable store (made fresh)")
    args = parser.parse_args(argv)
    if (args.image is None) == (args.platform is None):
        parser.error("give either an image or --platform BUILD")

    if args.workdir.exists():
        shutil.rmtree(args.workdir)
    args.workdir.mkdir(parents=True)
    if args.platform:
        disk = make_gpt_esp(args.workdir / "disk.img", platform_files(args.platform, args.scenario))
    else:
        disk = make_esp(args.workdir / "disk.img", {BOOT_PATH: args.image})
    machine = Machine(args.workdir, disk, serial="stdio", trace=bool(args.platform),
                      display=bool(os.environ.get("DISPLAY")))
    machine.start()
    return machine.wait()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
