#!/usr/bin/env python3
"""Figures of the images: the sizes of Penlow and Tarvik beside OVMF's own
modules of the same jobs, where their bytes go, and the time to the first
menu of Penlow beside OVMF's front page, in the same QEMU boots.

  scripts/bench_images.py [--build BUILD] [--boots N] [--no-boot] [--top N]

Sizes: the built images' file sizes, and those of their signed copies
(signed/NAME.efi, the files the Secure Boot runs boot: the same image with
its Authenticode signature in the certificate table, whose size is the
signing key's, not the code's); OVMF's modules are read out of the
firmware image (OVMF_CODE_4M.fd) with the project's firmware-volume reader,
which opens the LZMA-compressed volume inside, as the size of each module's
PE32 section (the image as it is loaded). Penlow does the job of UiApp (the
front page; Penlow's menu is drawn by the platform's renderer as UiApp's by
DisplayEngine and SetupBrowser), Tarvik that of a part of BdsDxe.

Where the bytes go: from the link maps the image build writes beside each
image (IMAGE.map with the size of every function and table, IMAGE.msvc.map
with their symbols) and the symbols of the objects linked (IMAGE.objects,
read with llvm-nm): bytes per folder, then the largest functions.

Time to menu: N boots of the default scenario. In each, Penlow is timed from
the platform's "penlow-start" trace line (just before StartImage) to the
last byte of its menu on the serial console; then Continue Boot is chosen,
OVMF goes on to its front page (no other boot option works on that disk),
and UiApp is timed from its boot manager's 'starting Boot#### "UiApp"' line
(just before StartImage) to the last byte of the front page. Both are taken
on the host's clock as the bytes arrive (under software emulation the
machine's clocks follow it); the platform's own figures for Penlow (time
stamp counter calibrated against Stall) are shown beside: to the menu drawn,
and to Penlow's call of the menu renderer (its start-up, menu build and mode
set; the rest is the platform's drawing).

What Tarvik adds to a boot: N first boots (--tarvik-boots, 3 by default) of
scenarios/enumeration on a fresh variable store with its devices (AHCI disk
and CD, NVMe, USB stick, network card): the platform's own figures for
Tarvik's start-up (LoadImage to the return of StartImage) and for
RunMeBootRequests, whose first refresh makes an option for every device
(the connect of the engine's storage-redirection device before it finds
nothing, the remote boot after it has nothing to boot).

Compare runs on the same host only.
"""

import argparse
import re
import statistics
import struct
import subprocess
import sys
import tempfile
import time
from collections import defaultdict
from dataclasses import dataclass, field
from pathlib import Path

from uefi_vm.disk import make_gpt_esp
from uefi_vm.machine import OVMF_CODE, Machine
from uefi_vm.qmp import Qmp
from uefi_vm.scenario import DEFAULT_SCENARIO, platform_devices, platform_files
from uefi_vm.stamped import StampedStream

ROOT = Path(__file__).resolve().parents[1]
# The firmware-volume reader is a build tool, not a package: its folder goes
# on the path (as CTest does for its tests).
sys.path.insert(0, str(ROOT / "tools" / "fv"))
import ffs  # noqa: E402
import fvread  # noqa: E402

# OVMF's modules beside ours: (name, what it does). Debian's OVMF 2022.11
# carries no BootManagerMenuApp; it is listed so that its absence shows.
OVMF_MODULES = [
    ("UiApp", "front page"),
    ("BootManagerMenuApp", "boot menu"),
    ("DisplayEngine", "the front page's forms drawn"),
    ("SetupBrowser", "the front page's forms run"),
    ("BdsDxe", "boot device selection"),
]
# Our images: (label, path in the image tree, OVMF module compared with).
OUR_IMAGES = [
    ("Startup Menu", Path("startup_menu") / "Penlow.efi", "UiApp"),
    ("ME boot driver", Path("me_integration") / "Tarvik.efi", "BdsDxe"),
]
HEADERS = "(headers of several folders)"
IMAGE_BASE_LINE = re.compile(r"Preferred load address is ([0-9a-fA-F]+)")


def ovmf_sizes(firmware: Path) -> dict:
    wanted = {name for name, _ in OVMF_MODULES}
    sizes = {}
    for entry in fvread.all_files(firmware.read_bytes()):
        name = entry.ui_name
        if name in wanted and name not in sizes:
            pe = entry.first(ffs.SECTION_PE32) or entry.first(ffs.SECTION_TE)
            sizes[name] = len(pe.data) if pe else None
    return sizes


# ---- Where the bytes go --------------------------------------------------------


@dataclass
class Piece:
    """One input section of the link: a function, a table, a literal."""
    rva: int
    size: int
    section: str
    names: list = field(default_factory=list)     # demangled, from the lld map
    symbols: list = field(default_factory=list)   # mangled, from the MSVC map
    place: str = "(no symbol)"                    # folder/file.cpp it came from


def pe_layout(image: bytes) -> tuple:
    """(size of the headers, [(section name, raw size)]) of a PE32+ image."""
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    sections = struct.unpack_from("<H", image, pe + 6)[0]
    optional_size = struct.unpack_from("<H", image, pe + 20)[0]
    optional = pe + 24
    headers = struct.unpack_from("<I", image, optional + 60)[0]
    table = optional + optional_size
    layout = []
    for index in range(sections):
        name, _, _, raw_size = struct.unpack_from("<8sIII", image, table + 40 * index)
        layout.append((name.rstrip(b"\0").decode(), raw_size))
    return headers, layout


def section_sizes(image: bytes) -> dict:
    """{section name: size in memory} of a PE32+ image."""
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    sections = struct.unpack_from("<H", image, pe + 6)[0]
    table = pe + 24 + struct.unpack_from("<H", image, pe + 20)[0]
    sizes = {}
    for index in range(sections):
        name, virtual_size = struct.unpack_from("<8sI", image, table + 40 * index)
        sizes[name.rstrip(b"\0").decode()] = virtual_size
    return sizes


def read_lld_map(path: Path) -> list:
    """Every input section of the link with its size and the names at it."""
    pieces = []
    section = None
    current = None
    for line in path.read_text(errors="replace").splitlines():
        match = re.match(r"^([0-9a-fA-F]+) ([0-9a-fA-F]+) +(\d+) (.*)$", line)
        if not match:
            continue
        rva, size, rest = int(match[1], 16), int(match[2], 16), match[4]
        depth = len(rest) - len(rest.lstrip(" "))
        rest = rest.strip()
        if depth == 0:
            section, current = rest, None
        elif depth <= 8:
            # Zero-filled data the linker puts at the end of .data takes no
            # bytes of the file; it is told apart as .bss.
            current = Piece(rva, size, ".bss" if rest.endswith("(.bss)") else section) if size else None
            if current:
                pieces.append(current)
        elif current is not None and current.rva == rva:
            current.names.append(rest)
    return pieces


def read_msvc_map(path: Path) -> dict:
    """{RVA: [mangled symbols]} from the MSVC-style map."""
    text = path.read_text(errors="replace")
    base_line = IMAGE_BASE_LINE.search(text)
    base = int(base_line[1], 16) if base_line else 0
    symbols = defaultdict(list)
    for line in text.splitlines():
        match = re.match(r"^\s*[0-9a-fA-F]{4}:[0-9a-fA-F]{8}\s+(\S+)\s+([0-9a-fA-F]{16})\s", line)
        if match:
            symbols[int(match[2], 16) - base].append(match[1])
    return symbols


def object_place(obj: Path, tree: Path) -> str:
    """'folder/File.cpp' of an object in the image tree, with the sub-folder
    of its source inside the library's folder ('boot_manager/options/...');
    string packages (the generated oq_*_strings objects) go under their own
    heading."""
    parts = obj.resolve().relative_to(tree.resolve()).parts
    dirs = [i for i, part in enumerate(parts) if part.endswith(".dir")]
    if not dirs:
        return "/".join(parts)
    inside = list(parts[dirs[-1] + 1:])
    if inside and inside[-1].endswith(".obj"):
        inside[-1] = inside[-1][:-len(".obj")]
    if parts[dirs[-1]].endswith("_strings.dir"):
        return "string packages/" + inside[-1]
    return "/".join([parts[0]] + inside)


def place_folder(place: str) -> str:
    """The folder a place counts under: its file's folder."""
    return place.rsplit("/", 1)[0] if "/" in place else place


def symbol_places(objects: list, tree: Path) -> dict:
    """{mangled symbol: set of places defining it}, from llvm-nm."""
    places = defaultdict(set)
    for obj in objects:
        out = subprocess.run(["llvm-nm", "--defined-only", str(obj)], capture_output=True, text=True, check=True)
        place = object_place(obj, tree)
        for line in out.stdout.splitlines():
            parts = line.split()
            if len(parts) >= 3:
                places[parts[-1]].add(place)
    return places


# A lambda as MSVC names it: `RET __cdecl FUNCTION(PARAMETERS)'::`1'::<lambda_N>
# (one level of parentheses inside the parameters, for function pointers).
LAMBDA = re.compile(r"(?:class )?`[^`']*?__cdecl ([^(`']+?)\((?:[^()]|\([^()]*\))*\)'::`\d+'::<lambda_\d+>")


def short_name(name: str) -> str:
    """The function or table name of a demangled symbol, without its return
    type, calling convention and parameters. A lambda is named for the
    function it stands in ("lambda in F"), innermost first, and the adapter
    that a template makes of a caller's lambda for a function pointer (its
    static __invoke) as "T visitor in F"."""
    name = name.replace("`anonymous namespace'", "anonymous")
    while True:
        shorter = LAMBDA.sub(r"<lambda in \1>", name)
        if shorter == name:
            break
        name = shorter
    adapter = re.search(r"<lambda in ([\w:]+)<.*>::__invoke", name)
    callers = re.findall(r"<lambda in ([\w:]+)>", name)
    if adapter and callers:
        return f"{adapter[1]} visitor in {callers[-1]}"
    if re.match(r"^.*__cdecl <lambda in [\w:]+>::operator\(\)", name) and callers:
        return f"lambda in {callers[-1]}"
    match = re.search(r"__cdecl (.*?)\((?!.*__cdecl)", name)
    if match:
        return match[1]
    return name.split(" ")[-1].lstrip("*&")


def attribute(pieces: list, msvc: dict, places: dict) -> None:
    for piece in pieces:
        piece.symbols = msvc.get(piece.rva, [])
        found = set()
        for symbol in piece.symbols:
            found |= places.get(symbol, set())
        if len(found) == 1:
            piece.place = found.pop()
        elif found:
            # An inline function or a constant of a header, kept once (or
            # functions of several files folded into one).
            folders = {place_folder(p) for p in found}
            piece.place = f"{folders.pop()}/(headers)" if len(folders) == 1 else HEADERS
        elif piece.symbols or piece.names:
            piece.place = "(generated)"
        else:
            piece.place = "(literals and tables)"


def size_report(image: Path, tree: Path, top: int) -> list:
    data = image.read_bytes()
    lines = [f"{image.name}, {len(data):,d} bytes"]
    headers, layout = pe_layout(data)
    lines.append("  in the file: headers " + f"{headers:,d}, " +
                 ", ".join(f"{name} {size:,d}" for name, size in layout))
    maps = [image.with_suffix(".map"), image.with_suffix(".msvc.map"), image.with_suffix(".objects")]
    if not all(path.exists() for path in maps):
        lines.append("  (no link maps beside the image)")
        return lines
    pieces = read_lld_map(maps[0])
    objects = [Path(line) for line in maps[2].read_text().split() if line]
    attribute(pieces, read_msvc_map(maps[1]), symbol_places(objects, tree))
    by_folder = defaultdict(int)
    for piece in pieces:
        if piece.section != ".bss":
            by_folder[place_folder(piece.place)] += piece.size
    # String literals go into sections that the linker merges and its map
    # does not list: what of .rdata no piece covers (with the fill between
    # the pieces there).
    listed = sum(piece.size for piece in pieces if piece.section == ".rdata")
    by_folder["(merged string literals)"] = max(0, section_sizes(data).get(".rdata", 0) - listed)
    # The rest of the file: the headers, the relocations, the padding to the
    # file alignment and the fill the linker puts between pieces.
    by_folder["(headers, relocations, alignment)"] = len(data) - sum(by_folder.values())
    lines.append(f"  {'by folder':56} {'bytes':>9}")
    for name, size in sorted(by_folder.items(), key=lambda item: -item[1]):
        lines.append(f"    {name:54} {size:>9,d}")
    lines.append(f"  largest functions and tables ({min(top, len(pieces))} of {len(pieces)})")
    lines.append(f"    {'bytes':>7}  {'section':7} {'file':44} name")
    for piece in sorted(pieces, key=lambda p: -p.size)[:top]:
        name = short_name(piece.names[0]) if piece.names else (piece.symbols[0] if piece.symbols else "")
        lines.append(f"    {piece.size:>7,d}  {piece.section:7} {piece.place:44} {name}")
    return lines


# ---- Time to menu -----------------------------------------------------------------

UIAPP_START = re.compile(rb'starting Boot[0-9A-F]{4} "UiApp"[^\n]*\n')
# What a screen is done by: no more output for this long.
QUIET_S = 1.5


@dataclass
class BootTimes:
    penlow_ms: float       # host clock: StartImage to the menu's last byte
    penlow_tsc_ms: float   # the platform's clock: StartImage to the menu drawn
    penlow_call_ms: float  # the platform's clock: StartImage to the renderer's call
    uiapp_ms: float        # host clock: StartImage to the front page's last byte


def timed_boot(build: Path, timeout: float) -> BootTimes:
    with tempfile.TemporaryDirectory(prefix="oq-bench-") as tmp:
        work = Path(tmp)
        disk = make_gpt_esp(work / "disk.img", platform_files(build, DEFAULT_SCENARIO))
        serial = StampedStream(work / "serial.sock", "oqserial")
        trace = StampedStream(work / "trace.sock", "oqtrace")
        machine = Machine(work, disk, serial="chardev:oqserial", qmp_socket=work / "qmp.sock",
                          extra_args=serial.chardev() + trace.chardev() +
                          ["-device", "isa-debugcon,iobase=0x402,chardev=oqtrace"])
        machine.start()
        qmp = None
        try:
            serial.accept(30)
            trace.accept(30)
            deadline = time.monotonic() + timeout
            alive = lambda: machine.process.poll() is None  # noqa: E731

            started, _ = trace.wait_for(b"OQ penlow-start\n", 0, deadline, alive)
            # Penlow's line, after Tarvik's of the same event.
            timing, end = {}, 0
            while "penlow-start-to-menu-us" not in timing:
                _, past = trace.wait_for(b"OQ timing|", end, deadline, alive)
                _, end = trace.wait_for(b"\n", past, deadline, alive)
                timing = dict(f.split("=", 1) for f in trace.data[past:end - 1].decode().split("|"))
            # The platform traces "timing" once the menu is drawn; the
            # console's last byte before it waits for a key is the menu's.
            menu, _ = serial.last_before_quiet(0, QUIET_S, deadline)

            qmp = Qmp(work / "qmp.sock")
            qmp.send_key("home")
            time.sleep(0.15)
            qmp.send_key("ret")
            ui_started, past = serial.wait_match(UIAPP_START, 0, deadline, alive)
            serial.wait_for(b"Boot Maintenance Manager", past, deadline, alive)
            front, _ = serial.last_before_quiet(past, QUIET_S, deadline)
            return BootTimes((menu - started) * 1000, int(timing["penlow-start-to-menu-us"]) / 1000,
                             int(timing["penlow-start-to-menu-call-us"]) / 1000, (front - ui_started) * 1000)
        finally:
            if qmp is not None:
                qmp.close()
            machine.process.kill()
            machine.wait(10)
            serial.close()
            trace.close()


# ---- Tarvik on the boot path ----------------------------------------------------

ENUMERATION_SCENARIO = ROOT / "scenarios" / "enumeration"


@dataclass
class TarvikTimes:
    start_ms: float    # LoadImage to StartImage's return, the platform's clock
    refresh_ms: float  # RunMeBootRequests: the connect, the first refresh, the remote boot


def timed_tarvik_boot(build: Path, timeout: float) -> TarvikTimes:
    """The first boot of the enumeration scenario on a fresh store, its
    devices attached: the platform's own figures for Tarvik's start-up and
    the refresh of RunMeBootRequests (time stamp counter, calibrated
    against Stall)."""
    with tempfile.TemporaryDirectory(prefix="oq-bench-") as tmp:
        work = Path(tmp)
        disk = make_gpt_esp(work / "disk.img", platform_files(build, ENUMERATION_SCENARIO))
        devices, loader = platform_devices(build, ENUMERATION_SCENARIO)
        machine = Machine(work, disk, trace=True, devices=devices, loader=loader)
        machine.start()
        try:
            deadline = time.monotonic() + timeout
            while time.monotonic() < deadline and machine.process.poll() is None:
                events = machine.trace_events()
                start = [dict(f) for n, f in events if n == "timing" and "tarvik-start-us" in dict(f)]
                refresh = [dict(f) for n, f in events if n == "hook" and dict(f).get("name") == "RunMeBootRequests"]
                if start and refresh:
                    return TarvikTimes(int(start[0]["tarvik-start-us"]) / 1000, int(refresh[0]["us"]) / 1000)
                time.sleep(0.2)
            raise RuntimeError("no Tarvik figures from the boot")
        finally:
            machine.process.kill()
            machine.wait(10)


def spread(values: list) -> str:
    return f"{statistics.median(values):9.1f} {min(values):9.1f} {max(values):9.1f}"


def ratio_to(size: int, against: str, sizes: dict) -> str:
    return f"  {size / sizes[against]:.3f} x {against}" if sizes.get(against) else ""


def main(argv: list) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", type=Path, default=ROOT / "build")
    parser.add_argument("--boots", type=int, default=5)
    parser.add_argument("--timeout", type=float, default=180, help="bound of one boot, seconds")
    parser.add_argument("--top", type=int, default=12, help="functions listed per image")
    parser.add_argument("--no-boot", action="store_true", help="sizes only")
    parser.add_argument("--tarvik-boots", type=int, default=3, help="boots timing Tarvik's start-up and refresh")
    args = parser.parse_args(argv)

    tree = args.build / "uefi"
    sizes = ovmf_sizes(OVMF_CODE)
    print(f"Image sizes (OVMF's modules: {OVMF_CODE})")
    print(f"  {'':20} {'':35} {'bytes':>9}")
    for job, rel, against in OUR_IMAGES:
        path = tree / rel
        if not path.exists():
            print(f"  {rel.name:20} {job:35} not built")
            continue
        size = path.stat().st_size
        print(f"  {rel.name:20} {job:35} {size:>9,d}{ratio_to(size, against, sizes)}")
        signed = path.parent / "signed" / rel.name
        if signed.exists():
            signed_size = signed.stat().st_size
            print(f"  {'signed/' + rel.name:20} {'  the same, signed':35} {signed_size:>9,d}"
                  f"{ratio_to(signed_size, against, sizes)}  (signature {signed_size - size:,d})")
    for name, job in OVMF_MODULES:
        size = sizes.get(name)
        print(f"  {name:20} {'OVMF: ' + job:35} " + (f"{size:>9,d}" if size else f"not in {OVMF_CODE.name}"))

    print("Where the bytes go (link maps of the image build)")
    for _, rel, _ in OUR_IMAGES:
        if (tree / rel).exists():
            for line in size_report(tree / rel, tree, args.top):
                print("  " + line)

    if args.no_boot:
        return 0
    runs = [timed_boot(args.build, args.timeout) for _ in range(max(1, args.boots))]
    penlow = [r.penlow_ms for r in runs]
    uiapp = [r.uiapp_ms for r in runs]
    print(f"Time to menu, ms ({len(runs)} boots of the default scenario, TCG; each boot runs both)")
    print(f"  {'':44} {'median':>9} {'min':>9} {'max':>9}")
    print(f"  {'Penlow: StartImage to its menu drawn':44} {spread(penlow)}")
    print(f"  {'  the same by the platform clock (TSC)':44} {spread([r.penlow_tsc_ms for r in runs])}")
    print(f"  {'  of it, up to the call of the renderer':44} {spread([r.penlow_call_ms for r in runs])}")
    print(f"  {'UiApp: StartImage to the front page drawn':44} {spread(uiapp)}")
    print(f"  Penlow / UiApp (medians): {statistics.median(penlow) / statistics.median(uiapp):.3f}")

    tarvik = [timed_tarvik_boot(args.build, args.timeout) for _ in range(max(1, args.tarvik_boots))]
    print(f"What Tarvik adds to a boot, ms ({len(tarvik)} first boots of scenarios/enumeration with its devices, "
          "TCG; the platform clock)")
    print(f"  {'':44} {'median':>9} {'min':>9} {'max':>9}")
    print(f"  {'Tarvik: LoadImage to its start-up done':44} {spread([t.start_ms for t in tarvik])}")
    print(f"  {'RunMeBootRequests: the first refresh':44} {spread([t.refresh_ms for t in tarvik])}")
    print(f"  {'  together':44} {spread([t.start_ms + t.refresh_ms for t in tarvik])}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
