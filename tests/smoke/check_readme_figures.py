#!/usr/bin/env python3
"""Checks that the README's figures are those of the images built.

  check_readme_figures.py README IMAGE ...

An image in a folder named signed/ is a signed copy; its row in the size
table is named signed/NAME.

The Figures section of the README is pasted from one run of
scripts/bench_images.py at the commit that lands it; each image it names
must have the size it gives, so a change to an image comes with the figures
of that image.
"""

import re
import sys
from pathlib import Path


def figures_section(readme: str) -> str:
    match = re.search(r"^## Figures\n(.*?)(?=^## |\Z)", readme, re.S | re.M)
    if not match:
        raise ValueError("the README has no Figures section")
    return match[1]


def stated_size(section: str, name: str):
    """The size the section's size table gives the image, or None."""
    for line in section.splitlines():
        fields = line.split()
        if fields and fields[0] == name:
            numbers = [f for f in fields[1:] if re.fullmatch(r"\d{1,3}(,\d{3})*", f)]
            if numbers:
                return int(numbers[0].replace(",", ""))
    return None


def main(argv: list) -> int:
    if len(argv) < 2:
        print(__doc__)
        return 2
    section = figures_section(Path(argv[0]).read_text())
    failures = []
    for image in map(Path, argv[1:]):
        name = f"signed/{image.name}" if image.parent.name == "signed" else image.name
        stated = stated_size(section, name)
        built = image.stat().st_size
        if stated is None:
            failures.append(f"{name}: not in the README's figures")
        elif stated != built:
            failures.append(f"{name}: the README says {stated:,d} bytes, the build gives {built:,d}"
                            " (paste the figures of scripts/bench_images.py)")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
