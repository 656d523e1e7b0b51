#!/usr/bin/env python3
"""The glyph-package writer: the simple-font layout the HII database reads,
the characters it takes from the string sources, and the fonts it refuses.
Host only; no QEMU."""

import struct
import unittest

import fontpkg
import uni2pkg

# Unifont lines: a narrow Cyrillic letter and a wide hiragana.
ZHE = "0416:0000000049492A2A1C1C2A2A49490000"
NI = "306B:000000002000100010F01318202020002000200022002A0011F8100010000000"


def package(chars, hex_lines=(ZHE, NI)):
    return fontpkg.build_package(chars, fontpkg.read_hex(hex_lines))


class PackageLayout(unittest.TestCase):
    def test_narrow_and_wide_glyphs(self):
        data = package(["Ж", "に"])
        size, = struct.unpack_from("<I", data)
        self.assertEqual(size, len(data))
        length = int.from_bytes(data[4:7], "little")
        self.assertEqual((length, data[7]), (len(data) - 4, 0x07))
        self.assertEqual(struct.unpack_from("<HH", data, 8), (1, 1))
        self.assertEqual(length, 8 + 22 + 44)

        narrow = data[12:12 + 22]
        self.assertEqual(struct.unpack_from("<HB", narrow), (0x0416, 0))
        rows = narrow[3:]
        source = bytes.fromhex(ZHE.split(":")[1])
        # One empty row above, two below; every stroke a pixel wider.
        self.assertEqual(rows[0], 0)
        self.assertEqual(rows[1:17], bytes(b | b >> 1 for b in source))
        self.assertEqual(rows[17:], bytes(2))

        wide = data[34:34 + 44]
        self.assertEqual(struct.unpack_from("<HB", wide), (0x306B, 0x02))
        source = bytes.fromhex(NI.split(":")[1])
        self.assertEqual(wide[3 + 1:3 + 17], source[0::2])        # left half
        self.assertEqual(wide[22 + 1:22 + 17], source[1::2])      # right half
        self.assertEqual(wide[41:], bytes(3))

    def test_characters_of_the_sources(self):
        src = uni2pkg.parse("t.uni", '#langdef en-US "English"\n#langdef ru-RU "Русский"\n'
                                     '#string STR_A #id 2\n  #language en-US "Menu (F1)"\n'
                                     '  #language ru-RU "Меню"\n')
        self.assertEqual(fontpkg.texts_characters([src]), sorted(set("РусскийМеню")))


class Refused(unittest.TestCase):
    def test_fonts_and_characters_it_refuses(self):
        cases = [
            ("no glyph", ["Я"], (ZHE,)),
            ("a wide glyph for a narrow character", ["Ж"], ("0416:" + "00" * 32,)),
            ("a narrow glyph for a wide character", ["に"], ("306B:" + "00" * 16,)),
            ("beyond the Basic Multilingual Plane", ["\U0001F600"], (ZHE,)),
        ]
        for what, chars, lines in cases:
            with self.subTest(what):
                with self.assertRaises(fontpkg.FontError):
                    package(chars, lines)
        for line in ("0416", "0416:00", "zz16:" + "00" * 16):
            with self.subTest(line=line):
                with self.assertRaises(fontpkg.FontError):
                    fontpkg.read_hex([line])


if __name__ == "__main__":
    unittest.main()
