"""The QEMU q35 machine with OVMF, and one bounded boot of an image.

OQ_OVMF_DIR names another folder holding OVMF_CODE_4M.fd and OVMF_VARS_4M.fd
(and, for Secure Boot runs, OVMF_CODE_4M.snakeoil.fd and
OVMF_VARS_4M.snakeoil.fd); OQ_QEMU_ACCEL=kvm uses hardware virtualisation
where /dev/kvm is usable (the default, tcg, runs anywhere).
"""

import os
import shutil
import subprocess
import tempfile
from dataclasses import dataclass, field
from pathlib import Path

from .console import strip_escapes
from .devices import boot_disk_args, device_args
from .disk import BOOT_PATH, make_esp
from .trace import parse_trace

OVMF_DIR = Path(os.environ.get("OQ_OVMF_DIR", "/usr/share/OVMF"))
OVMF_CODE = OVMF_DIR / "OVMF_CODE_4M.fd"
OVMF_VARS = OVMF_DIR / "OVMF_VARS_4M.fd"
# Debian's Secure Boot build, whose variable store has the package's test
# key enrolled in PK, KEK and db, so that SecureBoot reads 1 from the first
# boot and only images signed with that key start from a disk.
OVMF_SECURE_CODE = OVMF_DIR / "OVMF_CODE_4M.snakeoil.fd"
OVMF_SECURE_VARS = OVMF_DIR / "OVMF_VARS_4M.snakeoil.fd"


@dataclass
class Machine:
    """One QEMU q35 machine with OVMF booting `disk`.

    Each machine gets its own copy of the variable store in `workdir`, so
    non-volatile variables survive resets within one run and no run sees
    another's. `serial` is "stdio" (the user's terminal, with the QEMU
    monitor on Ctrl-A c), "log" (serial.log in `workdir`) or "chardev:ID",
    a character device the caller defines in `extra_args`. `secure_boot`
    runs OVMF's Secure Boot build with its enrolled test key. A reset ends
    QEMU unless `reboot` lets the machine boot again (the same variable
    store, the trace going on in the same file).
    """

    workdir: Path
    disk: Path
    serial: str = "log"
    qmp_socket: Path | None = None
    trace: bool = False             # the platform's trace port to trace.log
    display: bool = False
    secure_boot: bool = False
    reboot: bool = False
    memory_mib: int = 256
    extra_args: list = field(default_factory=list)
    devices: list = field(default_factory=list)  # devices.Device beside the boot disk
    loader: Path | None = None                   # what the devices' media hold

    def __post_init__(self):
        self.workdir = Path(self.workdir)
        self.vars = self.workdir / "OVMF_VARS.fd"
        self.serial_log = self.workdir / "serial.log"
        self.qemu_log = self.workdir / "qemu.log"
        self.trace_log = self.workdir / "trace.log"
        self.code = OVMF_SECURE_CODE if self.secure_boot else OVMF_CODE
        if not self.vars.exists():
            shutil.copyfile(OVMF_SECURE_VARS if self.secure_boot else OVMF_VARS, self.vars)
        self.process = None

    def command(self) -> list:
        accel = os.environ.get("OQ_QEMU_ACCEL", "tcg")
        machine = ["-machine", "q35", "-accel", accel]
        if self.secure_boot:
            # Debian's Secure Boot build runs its variable driver in SMM and
            # needs it; a secure flash takes writes from SMM only, so no boot
            # application rewrites the enrolled keys past that driver.
            machine = ["-machine", "q35,smm=on", "-accel", accel,
                       "-global", "driver=cfi.pflash01,property=secure,value=on"]
        cmd = [
            "qemu-system-x86_64", *machine,
            "-m", str(self.memory_mib), *([] if self.reboot else ["-no-reboot"]), "-net", "none",
            "-drive", f"if=pflash,format=raw,readonly=on,file={self.code}",
            "-drive", f"if=pflash,format=raw,file={self.vars}",
            *boot_disk_args(self.disk, self.devices),
        ]
        if not self.display:
            cmd += ["-display", "none"]
        if self.serial == "stdio":
            cmd += ["-serial", "mon:stdio"]
        elif self.serial.startswith("chardev:"):
            cmd += ["-serial", self.serial]
        else:
            cmd += ["-serial", f"file:{self.serial_log}"]
        if self.qmp_socket:
            cmd += ["-qmp", f"unix:{self.qmp_socket},server,nowait"]
        if self.trace:
            # The reference platform writes its event trace to port 0x402.
            cmd += ["-debugcon", f"file:{self.trace_log}", "-global", "isa-debugcon.iobase=0x402"]
        if self.devices:
            cmd += device_args(self.devices, self.workdir, self.loader)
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


@dataclass
class BootResult:
    status: int | None  # QEMU's exit status; None when it was killed
    serial: str         # serial log without escape sequences
    qemu_output: str

    @property
    def timed_out(self) -> bool:
        return self.status is None


def boot_image(image: Path, timeout: float, workdir: Path | None = None,
               secure_boot: bool = False) -> BootResult:
    """Boots `image` as the ESP's default boot application with the serial
    console to a log, and waits at most `timeout` seconds for QEMU to end."""
    with tempfile.TemporaryDirectory(prefix="oq-vm-") as tmp:
        work = Path(workdir or tmp)
        work.mkdir(parents=True, exist_ok=True)
        disk = make_esp(work / "disk.img", {BOOT_PATH: image})
        machine = Machine(work, disk, secure_boot=secure_boot)
        machine.start()
        status = machine.wait(timeout)
        return BootResult(status, machine.serial_text(), machine.qemu_output())
