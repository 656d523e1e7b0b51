"""One run of the reference platform on OVMF under QEMU for an end-to-end
test: a fresh GPT boot disk for a scenario folder, a fresh copy of the
variable store, keys sent over QMP, the platform's trace and the serial log
read back, and a time bound on every wait.

    with PlatformRun("default", build, "menu") as run:
        menu = run.wait_for("menu")
        run.keys("f1")
        run.wait_for("standin")
"""

import argparse
import os
import shutil
import sys
import time
from pathlib import Path

import screens
from uefi_vm.disk import make_gpt_esp
from uefi_vm.machine import Machine
from uefi_vm.qmp import Qmp
from uefi_vm.scenario import platform_devices, platform_files

ROOT = Path(__file__).resolve().parents[2]

SCENARIOS = ROOT / "scenarios"
# Software emulation reaches the menu in about 6 s on an idle machine; the
# bounds leave room for a loaded CI machine running the tests side by side.
BOOT_TIMEOUT = float(os.environ.get("OQ_E2E_BOOT_TIMEOUT", "120"))
STEP_TIMEOUT = float(os.environ.get("OQ_E2E_STEP_TIMEOUT", "60"))


class Event:
    def __init__(self, name: str, fields: list):
        self.name = name
        self.fields = fields

    def get(self, key: str, default=None):
        for k, v in self.fields:
            if k == key:
                return v
        return default

    def all(self, key: str) -> list:
        return [v for k, v in self.fields if k == key]

    def __repr__(self):
        return f"{self.name} {self.fields}"


class PlatformRun:
    def __init__(self, scenario: str, build: Path, name: str, secure_boot: bool = False, reboot: bool = False):
        self.scenario = SCENARIOS / scenario
        self.build = Path(build)
        self.secure_boot = secure_boot  # OVMF's Secure Boot build with the signed images
        self.reboot = reboot            # a reset boots the machine again instead of ending QEMU
        self.workdir = self.build / "e2e" / name
        self.seen = 0  # events before this index have been consumed

    def __enter__(self):
        if self.workdir.exists():
            shutil.rmtree(self.workdir)
        self.workdir.mkdir(parents=True)
        disk = make_gpt_esp(self.workdir / "disk.img",
                            platform_files(self.build, self.scenario, self.secure_boot))
        devices, loader = platform_devices(self.build, self.scenario, self.secure_boot)
        sock = self.workdir / "qmp.sock"
        self.machine = Machine(self.workdir, disk, qmp_socket=sock, trace=True, secure_boot=self.secure_boot,
                               reboot=self.reboot, devices=devices, loader=loader)
        self.machine.start()
        self.qmp = Qmp(sock)
        self.first_wait = True
        return self

    def __exit__(self, kind, value, tb):
        if kind is not None:
            self.report()
        try:
            if self.machine.process.poll() is None:
                self.qmp.command("quit")
        except (OSError, RuntimeError, ConnectionError):
            pass
        self.qmp.close()
        self.machine.wait(10)
        return False

    def events(self) -> list:
        return [Event(n, f) for n, f in self.machine.trace_events()]

    def wait_for(self, event_name: str, timeout: float | None = None, **expected) -> Event:
        """The next event called `event_name` (whose fields hold `expected`) after
        the ones already consumed; fails after the time bound or when QEMU
        ends first."""
        if timeout is None:
            timeout = BOOT_TIMEOUT if self.first_wait else STEP_TIMEOUT
        self.first_wait = False
        deadline = time.monotonic() + timeout
        while True:
            events = self.events()
            for index in range(self.seen, len(events)):
                event = events[index]
                if event.name == event_name and all(event.get(k) == v for k, v in expected.items()):
                    self.seen = index + 1
                    return event
            if self.machine.process.poll() is not None:
                raise AssertionError(f"QEMU ended (status {self.machine.process.returncode}) before '{event_name}'")
            if time.monotonic() > deadline:
                raise AssertionError(f"no '{event_name}' {expected or ''} within {timeout:.0f} s")
            time.sleep(0.2)

    def wait_serial(self, text: str, timeout: float | None = None) -> None:
        """Waits until the serial console has shown `text`."""
        deadline = time.monotonic() + (timeout or STEP_TIMEOUT)
        while text not in self.serial():
            if self.machine.process.poll() is not None or time.monotonic() > deadline:
                raise AssertionError(f"the serial console did not show {text!r}")
            time.sleep(0.5)

    def since(self, name: str, start: int) -> list:
        """Events called `name` among those consumed since index `start`."""
        return [e for e in self.events()[start:self.seen] if e.name == name]

    def keys(self, *qcodes: str) -> None:
        """Presses each key in turn."""
        for qcode in qcodes:
            self.qmp.send_key(qcode)
            time.sleep(0.15)

    def screen(self, name: str, png: Path | None = None) -> tuple:
        """A screendump as (width, height, RGB bytes), kept as NAME.ppm in
        the work folder and, with `png`, saved there as PNG too."""
        ppm = self.workdir / (name + ".ppm")
        # screendump returns once the file is written.
        self.qmp.screendump(ppm)
        width, height, rgb = screens.read_ppm(ppm)
        if png is not None:
            screens.ppm_to_png(ppm, png)
        return width, height, rgb

    def screenshot_for_docs(self, name: str) -> tuple:
        """The screen, saved as NAME.png in the screenshots folder when the
        test was given one."""
        png = ARGS.screenshots / (name + ".png") if ARGS.screenshots else None
        return self.screen(name, png)

    def continue_boot_to_power_off(self) -> None:
        """At the Startup Menu: Continue Boot, in a scenario that powers the
        machine off after the menu; QEMU must end with status 0."""
        self.wait_for("menu", kind="hotkey")
        self.keys("home", "ret")
        self.wait_for("power-off")
        if self.wait_exit() != 0:
            raise AssertionError("QEMU ended with an error")

    def wait_exit(self, timeout: float | None = None) -> int:
        status = self.machine.wait(timeout or STEP_TIMEOUT)
        if status is None:
            raise AssertionError("QEMU did not power off in time")
        return status

    def serial(self) -> str:
        return self.machine.serial_text()

    def serial_bytes(self) -> bytes:
        """The serial console's output as the terminal received it."""
        log = self.machine.serial_log
        return log.read_bytes() if log.exists() else b""

    def report(self) -> None:
        print("--- platform trace ---")
        for event in self.events():
            print(event)
        print("--- serial log, last 3000 characters (escapes stripped) ---")
        print(self.serial()[-3000:])
        print("--- QEMU output ---")
        print(self.machine.qemu_output())


# How far the centre of a screen's content may lie from the screen's centre,
# in pixels: the platform centres its grid of cells to the pixel (an odd
# leftover puts one pixel more below), but the letters on the last row leave
# the descender rows of their cells empty unless one of them descends: up to
# (4 + 1) / 2.
CENTRING_TOLERANCE = 3


def assert_centred(test, screen: tuple, what: str) -> tuple:
    """Fails unless the content of `screen` (width, height, RGB) is centred
    within CENTRING_TOLERANCE pixels on both axes with an empty margin on
    every side (nothing cut off); returns the margins (left, top, right,
    bottom)."""
    width, height, rgb = screen
    margins = screens.margins(width, height, rgb)
    test.assertIsNotNone(margins, f"{what}: the screen is black")
    left, top, right, bottom = margins
    test.assertGreater(min(margins), 0, f"{what} at {width}x{height} touches the edge: margins {margins}")
    off_x, off_y = (right - left) / 2, (bottom - top) / 2
    test.assertLessEqual(max(abs(off_x), abs(off_y)), CENTRING_TOLERANCE,
                         f"{what} at {width}x{height} is off centre by ({off_x}, {off_y}) px: margins {margins}")
    return margins


# The command line of every test file: BUILD_DIR [--screenshots DIR], the
# rest for unittest. Set by main() before the tests run.
ARGS = None


def main() -> None:
    global ARGS
    import unittest
    parser = argparse.ArgumentParser()
    parser.add_argument("build", type=Path)
    parser.add_argument("--screenshots", type=Path, help="where the tests that take screenshots save them")
    ARGS, rest = parser.parse_known_args()
    unittest.main(module="__main__", argv=[sys.argv[0]] + rest)
