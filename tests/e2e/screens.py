"""Screenshots: QEMU's screendump writes binary PPM (P6); the pictures kept
under docs/ are PNG, written here with zlib from the standard library."""

import struct
import zlib
from pathlib import Path


def read_ppm(path: Path):
    """Returns (width, height, RGB bytes) of a binary PPM with maxval 255."""
    data = Path(path).read_bytes()
    fields = []
    pos = 0
    while len(fields) < 4:
        while pos < len(data) and data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        end = pos
        while end < len(data) and not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    magic, width, height, maxval = fields[0], int(fields[1]), int(fields[2]), int(fields[3])
    if magic != b"P6" or maxval != 255:
        raise ValueError(f"{path}: not an 8-bit binary PPM")
    pixels = data[pos + 1:pos + 1 + width * height * 3]
    if len(pixels) != width * height * 3:
        raise ValueError(f"{path}: truncated")
    return width, height, pixels


def content_box(width: int, height: int, rgb: bytes):
    """(left, top, right, bottom) of the pixels that are not black, right and
    bottom exclusive; None for a black screen."""
    stride = width * 3
    left, right, top, bottom = width, 0, None, None
    for y in range(height):
        row = rgb[y * stride:(y + 1) * stride]
        ink = row.lstrip(b"\0")
        if not ink:
            continue
        top = y if top is None else top
        bottom = y + 1
        left = min(left, (stride - len(ink)) // 3)
        right = max(right, (len(row.rstrip(b"\0")) + 2) // 3)
    return None if top is None else (left, top, right, bottom)


def margins(width: int, height: int, rgb: bytes):
    """The empty margins around the screen's content: (left, top, right,
    bottom) in pixels; None for a black screen."""
    box = content_box(width, height, rgb)
    if box is None:
        return None
    left, top, right, bottom = box
    return left, top, width - right, height - bottom


def _chunk(kind: bytes, body: bytes) -> bytes:
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def png_bytes(width: int, height: int, rgb: bytes) -> bytes:
    """An 8-bit RGB PNG, every row with filter type 0."""
    stride = width * 3
    raw = b"".join(b"\0" + rgb[y * stride:(y + 1) * stride] for y in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", header)
            + _chunk(b"IDAT", zlib.compress(raw, 9)) + _chunk(b"IEND", b""))


def ppm_to_png(ppm: Path, png: Path) -> tuple:
    width, height, rgb = read_ppm(ppm)
    Path(png).parent.mkdir(parents=True, exist_ok=True)
    Path(png).write_bytes(png_bytes(width, height, rgb))
    return width, height
