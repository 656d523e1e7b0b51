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
import os
import re
import shutil
import subprocess
import sys
import tempfile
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
    made = set()
    for esp_path, host_file in files.items():
        parts = esp_path.strip("/").split("/")
        for depth in range(1, len(parts)):
            folder = "/".join(parts[:depth])
            if folder not in made:
                _mtools("mmd", "-i", str(disk), "::/" + folder)
                made.add(folder)
        _mtools("mcopy", "-i", str(disk), str(host_file), "::/" + "/".join(parts))
    return disk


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
    display: bool = False
    memory_mib: int = 256
    extra_args: list = field(default_factory=list)

    def __post_init__(self):
        self.workdir = Path(self.workdir)
        self.vars = self.workdir / "OVMF_VARS.fd"
        self.serial_log = self.workdir / "serial.log"
        self.qemu_log = self.workdir / "qemu.log"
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
    parser.add_argument("image", type=Path, help="PE32+ image to boot as " + BOOT_PATH)
    parser.add_argument("--workdir", type=Path, required=True,
                        help="folder for the disk and the variable store (made fresh)")
    args = parser.parse_args(argv)

    if args.workdir.exists():
        shutil.rmtree(args.workdir)
    args.workdir.mkdir(parents=True)
    disk = make_esp(args.workdir / "disk.img", {BOOT_PATH: args.image})
    machine = Machine(args.workdir, disk, serial="stdio",
                      display=bool(os.environ.get("DISPLAY")))
    machine.start()
    return machine.wait()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
