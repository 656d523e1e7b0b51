"""The machine's devices beside the boot disk, chosen per scenario: an NVMe
disk, a USB stick on an xHCI controller, a CD-ROM, a network card. Each
medium holds the loader stand-in at the removable-media path
EFI/BOOT/BOOTX64.EFI; the network card's boot file is the same stand-in,
served by QEMU's own DHCP and TFTP on a user network that reaches nothing
outside the QEMU process (restrict=on), so that OVMF's PXE driver offers a
network boot option of its own.

A scenario folder names them in devices.txt, one per line:

  nvme [serial=TEXT]        -device nvme with that serial (default OQNVME0001)
  usb-stick [serial=TEXT]   usb-storage on qemu-xhci (default serial OQUSB0001)
  cdrom                     an El Torito CD (xorriso) in the AHCI CD-ROM drive
  network                   virtio-net with OVMF's own driver (no option ROM)
"""

from dataclasses import dataclass, field
from pathlib import Path

from .disk import BOOT_PATH, make_el_torito_iso, make_esp, make_gpt_esp

DEVICES_FILE = "devices.txt"
KINDS = {"nvme": {"serial"}, "usb-stick": {"serial"}, "cdrom": set(), "network": set()}
DEFAULT_SERIALS = {"nvme": "OQNVME0001", "usb-stick": "OQUSB0001"}
NETWORK_BOOT_FILE = "BOOTX64.EFI"


@dataclass
class Device:
    kind: str
    options: dict = field(default_factory=dict)

    def serial(self) -> str:
        return self.options.get("serial", DEFAULT_SERIALS.get(self.kind, ""))


def read_devices(path: Path) -> list:
    """The devices a devices.txt names; ValueError on a line it cannot take."""
    devices = []
    for number, line in enumerate(Path(path).read_text().splitlines(), 1):
        words = line.split("#", 1)[0].split()
        if not words:
            continue
        kind, *settings = words
        if kind not in KINDS:
            raise ValueError(f"{path}:{number}: unknown device {kind!r}")
        options = {}
        for setting in settings:
            key, sep, value = setting.partition("=")
            # A serial reaches the guest as a string descriptor or an
            # identify field: printable ASCII without separators.
            if not sep or key not in KINDS[kind] or not value or not all(33 <= ord(c) < 127 for c in value):
                raise ValueError(f"{path}:{number}: expected KEY=VALUE of {sorted(KINDS[kind])}")
            options[key] = value
        if any(d.kind == kind for d in devices):
            raise ValueError(f"{path}:{number}: {kind} appears twice")
        devices.append(Device(kind, options))
    return devices


# Boot priorities in QEMU's boot order for the firmware: the boot disk
# first, so that the platform's boot application starts, then the others in
# a fixed order.
BOOT_INDEX = {"boot-disk": 0, "nvme": 1, "cdrom": 2, "usb-stick": 3, "network": 4}


def boot_disk_args(disk: Path, devices: list) -> list:
    """QEMU's arguments for the boot disk (AHCI port 0); with other devices
    beside it, first in the firmware's boot order."""
    if not devices:
        return ["-drive", f"format=raw,file={disk}"]
    return ["-drive", f"if=none,id=bootdisk,format=raw,file={disk}",
            "-device", f"ide-hd,drive=bootdisk,bus=ide.0,bootindex={BOOT_INDEX['boot-disk']}"]


def device_args(devices: list, workdir: Path, loader: Path) -> list:
    """Makes each device's medium in `workdir` and returns QEMU's arguments
    for all of them."""
    workdir = Path(workdir)
    files = {BOOT_PATH: loader}
    args = []
    for device in devices:
        if device.kind == "nvme":
            image = make_gpt_esp(workdir / "nvme.img", files, name="nvme")
            args += ["-drive", f"if=none,id=nvme0,format=raw,file={image}",
                     "-device", f"nvme,drive=nvme0,serial={device.serial()},bootindex={BOOT_INDEX['nvme']}"]
        elif device.kind == "usb-stick":
            image = make_esp(workdir / "stick.img", files)
            args += ["-device", "qemu-xhci,id=xhci",
                     "-drive", f"if=none,id=stick0,format=raw,file={image}",
                     "-device", f"usb-storage,bus=xhci.0,drive=stick0,removable=on,serial={device.serial()},"
                                f"bootindex={BOOT_INDEX['usb-stick']}"]
        elif device.kind == "cdrom":
            image = make_el_torito_iso(workdir / "cd.iso", files)
            # The q35 machine's CD-ROM drive (AHCI port 2), with a disc in it.
            args += ["-drive", f"if=none,id=cd0,media=cdrom,format=raw,readonly=on,file={image}",
                     "-device", f"ide-cd,drive=cd0,bus=ide.2,bootindex={BOOT_INDEX['cdrom']}"]
        elif device.kind == "network":
            tftp = workdir / "tftp"
            tftp.mkdir(exist_ok=True)
            (tftp / NETWORK_BOOT_FILE).write_bytes(Path(loader).read_bytes())
            # romfile= leaves out QEMU's iPXE option ROM: OVMF's own virtio
            # and PXE drivers then make the network boot option.
            args += ["-netdev", f"user,id=net0,restrict=on,tftp={tftp},bootfile={NETWORK_BOOT_FILE}",
                     "-device", f"virtio-net-pci,netdev=net0,romfile=,bootindex={BOOT_INDEX['network']}"]
    return args
