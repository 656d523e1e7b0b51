"""The reference platform's boot disk: which built images and which files of
a scenario folder go onto the ESP, and where."""

from pathlib import Path

from .disk import BOOT_PATH

ROOT = Path(__file__).resolve().parents[2]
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
        # The glyphs of the texts beyond ASCII that the firmware's font lacks.
        "OQ/FONT.HPK": images / "OqFont.hpk",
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
