"""The reference platform's boot disk: which built images and which files of
a scenario folder go onto the ESP, and where."""

from pathlib import Path

from .devices import DEVICES_FILE, read_devices
from .disk import BOOT_PATH

ROOT = Path(__file__).resolve().parents[2]
DEFAULT_SCENARIO = ROOT / "scenarios" / "default"
# A scenario folder's files go to the ESP under the same relative paths,
# except this one: it names built images to put on the ESP, one per line as
# "ESP/PATH = IMAGE" (IMAGE relative to the image tree's platform folder);
# and devices.txt, the machine's other devices (devices.py).
# A Secure Boot run takes the signed copy of each image (signed/ beside it);
# "ESP/PATH = IMAGE unsigned" places the unsigned one in every run, for an
# image that must fail authentication.
ESP_IMAGES = "esp-images.txt"
UNSIGNED = "unsigned"
# What the other devices' media and the network boot hold.
LOADER_IMAGE = "StandInApp.efi"


def platform_files(build: Path, scenario: Path, secure_boot: bool = False) -> dict:
    """{ESP path: host file} of a boot disk for `scenario` from the images
    built in `build`; with `secure_boot` the signed images."""
    unsigned = Path(build) / "uefi" / "platform"
    images = unsigned / "signed" if secure_boot else unsigned
    files = {
        BOOT_PATH: images / "OqBootManager.efi",
        "OQ/IMAGES.FV": images / "OqImages.fv",
        # The glyphs of the texts beyond ASCII that the firmware's font lacks:
        # data, not an image, so it is never signed.
        "OQ/FONT.HPK": unsigned / "OqFont.hpk",
    }
    scenario = Path(scenario)
    if not scenario.is_dir():
        raise FileNotFoundError(f"scenario folder {scenario} does not exist")
    for path in sorted(scenario.rglob("*")):
        rel = path.relative_to(scenario).as_posix()
        if path.is_file() and rel not in (ESP_IMAGES, DEVICES_FILE):
            files[rel] = path
    listing = scenario / ESP_IMAGES
    if listing.exists():
        for number, line in enumerate(listing.read_text().splitlines(), 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            esp_path, sep, rest = (part.strip() for part in line.partition("="))
            words = rest.split()
            if (not sep or not esp_path or len(words) not in (1, 2) or ".." in Path(words[0]).parts
                    or words[1:] not in ([], [UNSIGNED])):
                raise ValueError(f"{listing}:{number}: expected 'ESP/PATH = IMAGE [{UNSIGNED}]'")
            files[esp_path] = (unsigned if words[1:] else images) / words[0]
    missing = [str(f) for f in files.values() if not Path(f).is_file()]
    if missing:
        raise FileNotFoundError("not built: " + ", ".join(missing))
    return files


def platform_devices(build: Path, scenario: Path, secure_boot: bool = False) -> tuple:
    """(devices, loader image) of `scenario`: the devices its devices.txt
    names (none without one) and the built stand-in their media hold, signed
    with `secure_boot`."""
    listing = Path(scenario) / DEVICES_FILE
    devices = read_devices(listing) if listing.exists() else []
    images = Path(build) / "uefi" / "platform"
    loader = (images / "signed" if secure_boot else images) / LOADER_IMAGE
    if devices and not loader.is_file():
        raise FileNotFoundError(f"not built: {loader}")
    return devices, loader

