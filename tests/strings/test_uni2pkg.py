"""Checks of the .uni compiler: the exact bytes of a small set and the
sources it must refuse. Run as: test_uni2pkg.py path/to/uni2pkg.py"""

import contextlib
import importlib.util
import io
import os
import sys
import tempfile
import unittest

TOOL = sys.argv.pop(1) if len(sys.argv) > 1 else None

HEAD = '#langdef en-US "English"\n#langdef de-DE "Deutsch"\n'


def load_tool():
    spec = importlib.util.spec_from_file_location("uni2pkg", TOOL)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


class Uni2PkgTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tool = load_tool()

    def compile(self, text):
        """Returns (exit code, stderr, raw package set or None)."""
        with tempfile.TemporaryDirectory() as d:
            src = os.path.join(d, "T.uni")
            with open(src, "w", encoding="utf-8") as f:
                f.write(text)
            out = {k: os.path.join(d, "T." + k) for k in ("cpp", "h", "bin")}
            err = io.StringIO()
            with contextlib.redirect_stderr(err):
                rc = self.tool.main([src, "--symbol", "gT", "--cpp", out["cpp"], "--header", out["h"],
                                     "--bin", out["bin"]])
            data = None
            if os.path.exists(out["bin"]):
                with open(out["bin"], "rb") as f:
                    data = f.read()
            return rc, err.getvalue(), data

    def test_small_set_exact_bytes(self):
        text = (HEAD + '// a comment with "quotes" and #directives\n'
                '#string STR_A #id 2 #only en-US\n'
                '  #language en-US "a\\"b" // trailing comment\n'
                '                  "\\\\\u00ae"\n')
        rc, err, data = self.compile(text)
        self.assertEqual(rc, 0, err)
        zero_window = "00" * 32
        expected = bytes.fromhex(
            "9d000000"                                  # size of the set: 4 + 83 + 70
            "53000004" "34000000" "34000000" + zero_window + "0100" "656e2d555300"
            "14" "45006e0067006c00690073006800" "0000"  # ID 1 "English"
            "14" "610022006200" "5c00ae00" "0000"       # ID 2 a"b\®
            "00"                                        # SIBT_END
            "46000004" "34000000" "34000000" + zero_window + "0100" "64652d444500"
            "14" "44006500750074007300630068000000"     # ID 1 "Deutsch"
            "00")
        self.assertEqual(data, expected)

    def test_header_names_the_ids(self):
        with tempfile.TemporaryDirectory() as d:
            src = os.path.join(d, "T.uni")
            with open(src, "w", encoding="utf-8") as f:
                f.write(HEAD + '#string STR_A #id 2\n #language en-US "a"\n #language de-DE "b"\n'
                        '#string STR_B #id 3\n #language en-US ""\n #language de-DE ""\n')
            h = os.path.join(d, "T.h")
            self.assertEqual(self.tool.main([src, "--symbol", "gT", "--cpp", os.path.join(d, "T.cpp"),
                                             "--header", h]), 0)
            with open(h, encoding="utf-8") as f:
                header = f.read()
        self.assertIn("STR_A = 2;", header)
        self.assertIn("STR_B = 3;", header)
        self.assertIn("extern const UINT8 gT[gTSize];", header)

    def test_refuses_bad_sources(self):
        both = '  #language en-US "x"\n  #language de-DE "y"\n'
        cases = [
            ("wrong #id", HEAD + '#string STR_A #id 3\n' + both, "gets ID 2"),
            ("missing #id", HEAD + '#string STR_A\n' + both, "expected #id"),
            ("missing language", HEAD + '#string STR_A #id 2\n  #language en-US "x"\n', "no text in de-DE"),
            ("text outside #only", HEAD + '#string STR_A #id 2 #only en-US\n' + both, "limited by #only"),
            ("gap left by #only", HEAD + '#string STR_A #id 2 #only en-US\n  #language en-US "x"\n'
             '#string STR_B #id 3\n' + both, "gap"),
            ("name twice", HEAD + '#string STR_A #id 2\n' + both + '#string STR_A #id 3\n' + both,
             "defined twice"),
            ("language twice", HEAD + '#langdef en-US "Again"\n', "defined twice"),
            ("text twice", HEAD + '#string STR_A #id 2\n' + both + '  #language de-DE "z"\n', "two de-DE"),
            ("undefined language", HEAD + '#string STR_A #id 2\n' + both + '  #language fr-FR "z"\n',
             "no #langdef"),
            ("langdef after string", HEAD + '#string STR_A #id 2\n' + both + '#langdef fr-FR "F"\n',
             "after the first"),
            ("outside the BMP", HEAD + '#string STR_A #id 2\n  #language en-US "\U0001F600"\n'
             '  #language de-DE "y"\n', "not a UCS-2"),
            ("unknown escape", HEAD + '#string STR_A #id 2\n  #language en-US "\\q"\n', "escape"),
            ("unterminated", HEAD + '#string STR_A #id 2\n  #language en-US "x\n', "unterminated"),
            ("bad tag", '#langdef en_US "English"\n', "not a language tag"),
            ("unknown directive", HEAD + '#stirng STR_A #id 2\n', "unknown directive"),
            ("no languages", '// empty\n', "no #langdef"),
        ]
        for name, text, message in cases:
            with self.subTest(name):
                rc, err, data = self.compile(text)
                self.assertEqual(rc, 1)
                self.assertIn(message, err)
                self.assertIsNone(data)


if __name__ == "__main__":
    unittest.main()
