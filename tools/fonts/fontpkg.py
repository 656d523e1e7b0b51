#!/usr/bin/env python3
r"""Write the HII simple-font package with the glyphs of the images' texts.

The firmware's own font covers ASCII and some of Latin; the texts of the
string sources (.uni) also use Cyrillic, kana and CJK ideographs. This tool
collects every character beyond ASCII that the sources use and writes its
glyph, taken from a GNU Unifont .hex file (Debian's unifont package), into
one simple-font package (UEFI 2.10, section 33.3.2), in the package-array
form that HiiAddPackages takes:

    UINT32 size of the whole array, these four bytes included
    EFI_HII_SIMPLE_FONT_PACKAGE_HDR
      EFI_HII_PACKAGE_HEADER    24-bit length, type 0x07
      NumberOfNarrowGlyphs      UINT16
      NumberOfWideGlyphs        UINT16
    EFI_NARROW_GLYPH[]          UnicodeWeight, Attributes, GlyphCol1[19]
    EFI_WIDE_GLYPH[]            UnicodeWeight, Attributes (EFI_GLYPH_WIDE),
                                GlyphCol1[19], GlyphCol2[19], Pad[3]

A glyph is 19 rows of 8 pixels per column, the leftmost pixel in the high
bit. Unifont's glyphs are 16 rows high (8 or 16 pixels wide); each gets one
empty row above and two below, which puts its baseline on the firmware
font's. Narrow glyphs are set in bold, every stroke a pixel wider to the
right, as the firmware font's letters are drawn. A character is wide exactly when Unicode's East Asian Width makes it
wide or fullwidth, which is how terminals and the platform's layout count
it; a Unifont glyph whose width disagrees is an error.

Usage:
    fontpkg.py --hex unifont.hex --out FONT.HPK SOURCE.uni...
"""

import argparse
import os
import struct
import sys
import unicodedata

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "strings"))
import uni2pkg  # noqa: E402

EFI_HII_PACKAGE_SIMPLE_FONTS = 0x07
EFI_GLYPH_WIDE = 0x02
GLYPH_HEIGHT = 19
ROWS_ABOVE = 1
UNIFONT_HEIGHT = 16
HEADER_SIZE = 4 + 2 + 2
NARROW_SIZE = 2 + 1 + GLYPH_HEIGHT
WIDE_SIZE = 2 + 1 + 2 * GLYPH_HEIGHT + 3
MAX_PACKAGE_LENGTH = (1 << 24) - 1


class FontError(Exception):
    pass


def read_hex(lines):
    """{code point: glyph bytes} of a Unifont .hex file ("XXXX:HEX" lines)."""
    glyphs = {}
    for number, line in enumerate(lines, 1):
        line = line.strip()
        if not line:
            continue
        code, sep, bits = line.partition(":")
        try:
            if not sep or len(bits) not in (32, 64):
                raise ValueError
            glyphs[int(code, 16)] = bytes.fromhex(bits)
        except ValueError:
            raise FontError(f"line {number}: not a Unifont glyph line: {line[:40]!r}") from None
    return glyphs


def is_wide(char):
    return unicodedata.east_asian_width(char) in ("W", "F")


def texts_characters(sources):
    """The characters beyond ASCII in the texts of parsed .uni sources."""
    chars = set()
    for src in sources:
        for _, name in src.languages:
            chars.update(name)
        for string in src.strings:
            for text in string.texts.values():
                chars.update(text)
    return sorted(c for c in chars if ord(c) > 0x7E)


def glyph_rows(bits, wide):
    """The 19 rows of one glyph column pair: (left column, right column)."""
    per_row = 2 if wide else 1
    rows = [bits[i * per_row:(i + 1) * per_row] for i in range(UNIFONT_HEIGHT)]
    empty = bytes(per_row)
    rows = [empty] * ROWS_ABOVE + rows + [empty] * (GLYPH_HEIGHT - UNIFONT_HEIGHT - ROWS_ABOVE)
    if wide:
        return bytes(r[0] for r in rows), bytes(r[1] for r in rows)
    return bytes(r[0] | r[0] >> 1 for r in rows), b""


def build_package(chars, glyphs):
    narrow, wide = [], []
    for char in chars:
        code = ord(char)
        if code > 0xFFFF:
            raise FontError(f"U+{code:04X} is beyond the Basic Multilingual Plane")
        bits = glyphs.get(code)
        if bits is None:
            raise FontError(f"no glyph for U+{code:04X} {char!r}")
        if (len(bits) == 2 * UNIFONT_HEIGHT) != is_wide(char):
            raise FontError(f"U+{code:04X} {char!r}: the font's glyph is {len(bits) // 2} pixels wide, "
                            f"but the character is {'wide' if is_wide(char) else 'narrow'}")
        left, right = glyph_rows(bits, is_wide(char))
        if is_wide(char):
            wide.append(struct.pack("<HB", code, EFI_GLYPH_WIDE) + left + right + bytes(3))
        else:
            narrow.append(struct.pack("<HB", code, 0) + left)
    length = HEADER_SIZE + len(narrow) * NARROW_SIZE + len(wide) * WIDE_SIZE
    if length > MAX_PACKAGE_LENGTH:
        raise FontError("the package exceeds the 24-bit package length")
    header = struct.pack("<I", length)[:3] + bytes([EFI_HII_PACKAGE_SIMPLE_FONTS])
    package = header + struct.pack("<HH", len(narrow), len(wide)) + b"".join(narrow) + b"".join(wide)
    return struct.pack("<I", len(package) + 4) + package


def main(argv):
    ap = argparse.ArgumentParser(description="Write the simple-font package for the texts of .uni sources.")
    ap.add_argument("sources", nargs="+", help=".uni string sources")
    ap.add_argument("--hex", required=True, help="GNU Unifont glyphs in .hex form")
    ap.add_argument("--out", required=True, help="package array to write")
    args = ap.parse_args(argv)
    try:
        sources = []
        for path in args.sources:
            with open(path, encoding="utf-8") as f:
                sources.append(uni2pkg.parse(path, f.read()))
        with open(args.hex, encoding="ascii") as f:
            glyphs = read_hex(f)
        data = build_package(texts_characters(sources), glyphs)
    except (uni2pkg.UniError, FontError, OSError, UnicodeDecodeError) as e:
        print(f"fontpkg: error: {e}", file=sys.stderr)
        return 1
    with open(args.out, "wb") as f:
        f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
