#!/usr/bin/env python3
r"""Compile a .uni string source into an HII string package set.

The package set is the form in which the images carry their texts and hand
them to HiiAddPackages as one package argument:

    UINT32 size of the whole array, these four bytes included
    one EFI_HII_PACKAGE_STRINGS package per language, back to back, in the
    order of the #langdef lines

Each string package (UEFI 2.10, section 33.3.6) is written as:

    EFI_HII_PACKAGE_HEADER   24-bit length, type 0x04
    HdrSize                  46 + length of the tag with its NUL (52 for the
    StringInfoOffset           five-letter tags the images use); the string
                               blocks follow the header directly
    LanguageWindow[16]       all zero
    LanguageName             string ID 1, the language's own name
    Language                 the tag, NUL-terminated ASCII
    one SIBT_STRING_UCS2 (0x14) block per string, ID 1 upwards without gaps,
    then one SIBT_END (0x00)

Source format (UTF-8; the description is repeated at the top of every .uni):

    // comment to the end of the line
    #langdef en-US "English"        one line per language, in package order;
                                    the quoted name is string ID 1
    #string STR_NAME #id 2 [#only en-US ...]
      #language en-US "text"        one line per language that has the
      #language de-DE "Text" "..."  string; adjacent quoted pieces are joined

Names take IDs 2, 3, ... in file order and each #id states the ID it gets,
so inserting a string in the middle is a visible change, never a silent
renumbering. A string lists every #langdef language, or, with #only, exactly
the languages named there; no language may be left with a gap in its IDs.
Escapes inside quotes: \\ \" \n \r \t. Every character must be a UCS-2
code point (the Basic Multilingual Plane, no surrogates, no NUL).

Usage:
    uni2pkg.py SOURCE.uni --symbol gName --cpp OUT.cpp --header OUT.h [--bin OUT.bin]
"""

import argparse
import os
import re
import struct
import sys

EFI_HII_PACKAGE_STRINGS = 0x04
SIBT_END = 0x00
SIBT_STRING_UCS2 = 0x14
# Header, HdrSize, StringInfoOffset, LanguageWindow[16], LanguageName.
FIXED_HEADER_SIZE = 4 + 4 + 4 + 32 + 2
MAX_PACKAGE_LENGTH = (1 << 24) - 1
LANGUAGE_NAME_ID = 1
FIRST_NAMED_ID = 2

TAG_RE = re.compile(r"^[A-Za-z]{1,8}(-[A-Za-z0-9]{1,8})*$")
NAME_RE = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")
ESCAPES = {"\\": "\\", '"': '"', "n": "\n", "r": "\r", "t": "\t"}


class UniError(Exception):
    def __init__(self, path, line, message):
        super().__init__(f"{path}:{line}: error: {message}")


class Token:
    __slots__ = ("kind", "value", "line")

    def __init__(self, kind, value, line):
        self.kind = kind  # "directive", "word" or "text"
        self.value = value
        self.line = line


def tokenize(path, source):
    tokens = []
    i, line, n = 0, 1, len(source)
    while i < n:
        c = source[i]
        if c == "\n":
            line += 1
            i += 1
        elif c in " \t\r\ufeff":
            i += 1
        elif source.startswith("//", i):
            while i < n and source[i] != "\n":
                i += 1
        elif c == '"':
            start_line = line
            i += 1
            text = []
            while True:
                if i >= n or source[i] == "\n":
                    raise UniError(path, start_line, "unterminated string")
                c = source[i]
                if c == '"':
                    i += 1
                    break
                if c == "\\":
                    if i + 1 >= n or source[i + 1] not in ESCAPES:
                        raise UniError(path, line, "unknown escape sequence")
                    text.append(ESCAPES[source[i + 1]])
                    i += 2
                    continue
                if ord(c) < 0x20:
                    raise UniError(path, line, f"control character U+{ord(c):04X} inside a string")
                text.append(c)
                i += 1
            tokens.append(Token("text", "".join(text), start_line))
        else:
            start = i
            while i < n and source[i] not in ' \t\r\n"' and not source.startswith("//", i):
                i += 1
            word = source[start:i]
            tokens.append(Token("directive" if word.startswith("#") else "word", word, line))
    return tokens


class StringDef:
    def __init__(self, name, string_id, only, line):
        self.name = name
        self.id = string_id
        self.only = only  # None, or the tags the string is limited to
        self.line = line
        self.texts = {}  # tag -> text


class Source:
    def __init__(self):
        self.languages = []  # (tag, name) in package order
        self.language_lines = {}  # tag -> line of its #langdef
        self.strings = []  # StringDef in ID order


def check_text(path, line, text):
    for c in text:
        cp = ord(c)
        if cp > 0xFFFF or 0xD800 <= cp <= 0xDFFF:
            raise UniError(path, line, f"U+{cp:04X} is not a UCS-2 character")
        if cp == 0:
            raise UniError(path, line, "NUL inside a string")


def parse(path, source_text):
    tokens = tokenize(path, source_text)
    src = Source()
    tags = set()
    names = set()
    pos = 0
    current = None

    def take(kind, what):
        nonlocal pos
        if pos >= len(tokens) or tokens[pos].kind != kind:
            line = tokens[pos].line if pos < len(tokens) else tokens[-1].line
            raise UniError(path, line, f"expected {what}")
        pos += 1
        return tokens[pos - 1]

    def take_texts():
        nonlocal pos
        first = take("text", "a quoted text")
        pieces = [first.value]
        while pos < len(tokens) and tokens[pos].kind == "text":
            pieces.append(tokens[pos].value)
            pos += 1
        text = "".join(pieces)
        check_text(path, first.line, text)
        return text

    def take_tag():
        tok = take("word", "a language tag")
        if not TAG_RE.match(tok.value):
            raise UniError(path, tok.line, f"'{tok.value}' is not a language tag")
        return tok

    while pos < len(tokens):
        tok = tokens[pos]
        pos += 1
        if tok.kind != "directive":
            raise UniError(path, tok.line, f"unexpected '{tok.value}'")
        if tok.value == "#langdef":
            if src.strings:
                raise UniError(path, tok.line, "#langdef after the first #string")
            tag = take_tag()
            if tag.value in tags:
                raise UniError(path, tag.line, f"language {tag.value} defined twice")
            tags.add(tag.value)
            src.language_lines[tag.value] = tag.line
            src.languages.append((tag.value, take_texts()))
        elif tok.value == "#string":
            if not src.languages:
                raise UniError(path, tok.line, "#string before any #langdef")
            name = take("word", "a string name")
            if not NAME_RE.match(name.value):
                raise UniError(path, name.line, f"'{name.value}' is not a valid string name")
            if name.value in names:
                raise UniError(path, name.line, f"string {name.value} defined twice")
            names.add(name.value)
            id_tok = take("directive", "#id")
            if id_tok.value != "#id":
                raise UniError(path, id_tok.line, "expected #id")
            num = take("word", "a string ID")
            expected = FIRST_NAMED_ID + len(src.strings)
            if not num.value.isdigit() or int(num.value) != expected:
                raise UniError(path, num.line, f"{name.value} gets ID {expected}, not {num.value}")
            only = None
            if pos < len(tokens) and tokens[pos].value == "#only":
                pos += 1
                only = []
                while pos < len(tokens) and tokens[pos].kind == "word":
                    tag = take_tag()
                    if tag.value not in tags:
                        raise UniError(path, tag.line, f"language {tag.value} has no #langdef")
                    only.append(tag.value)
                if not only:
                    raise UniError(path, tok.line, "#only names no language")
            current = StringDef(name.value, expected, only, tok.line)
            src.strings.append(current)
        elif tok.value == "#language":
            if current is None:
                raise UniError(path, tok.line, "#language outside a #string")
            tag = take_tag()
            if tag.value not in tags:
                raise UniError(path, tag.line, f"language {tag.value} has no #langdef")
            if tag.value in current.texts:
                raise UniError(path, tag.line, f"{current.name} has two {tag.value} texts")
            current.texts[tag.value] = take_texts()
        else:
            raise UniError(path, tok.line, f"unknown directive {tok.value}")

    if not src.languages:
        raise UniError(path, 1, "no #langdef")
    for s in src.strings:
        wanted = s.only if s.only is not None else [t for t, _ in src.languages]
        missing = [t for t in wanted if t not in s.texts]
        extra = [t for t in s.texts if t not in wanted]
        if missing:
            raise UniError(path, s.line, f"{s.name} has no text in {', '.join(missing)}")
        if extra:
            raise UniError(path, s.line, f"{s.name} is limited by #only but has a text in {', '.join(extra)}")
    for tag, _ in src.languages:
        have = [s.id for s in src.strings if tag in s.texts]
        if have != list(range(FIRST_NAMED_ID, FIRST_NAMED_ID + len(have))):
            raise UniError(path, src.language_lines[tag], f"{tag} would have a gap in its string IDs")
    return src


def language_texts(src, tag, name):
    return [name] + [s.texts[tag] for s in src.strings if tag in s.texts]


def encode_package(tag, texts):
    language = tag.encode("ascii") + b"\0"
    hdr_size = FIXED_HEADER_SIZE + len(language)
    blocks = bytearray()
    for text in texts:
        blocks.append(SIBT_STRING_UCS2)
        blocks += text.encode("utf-16-le") + b"\0\0"
    blocks.append(SIBT_END)
    length = hdr_size + len(blocks)
    if length > MAX_PACKAGE_LENGTH:
        raise ValueError(f"package {tag} is {length} bytes, more than a package header can state")
    header = struct.pack("<III", length | (EFI_HII_PACKAGE_STRINGS << 24), hdr_size, hdr_size)
    header += b"\0" * 32 + struct.pack("<H", LANGUAGE_NAME_ID) + language
    return bytes(header + blocks)


def encode_set(src):
    packages = [(tag, encode_package(tag, language_texts(src, tag, name))) for tag, name in src.languages]
    total = 4 + sum(len(p) for _, p in packages)
    return total, packages


def c_bytes(data, indent="  "):
    lines = []
    for i in range(0, len(data), 16):
        lines.append(indent + ", ".join(f"0x{b:02X}" for b in data[i:i + 16]) + ",")
    return lines


def emit_header(src, symbol, source_name, total):
    size_name = symbol + "Size"
    out = [
        f"// Generated by uni2pkg.py from {source_name}; edit the .uni, not this file.",
        "#pragma once",
        "",
        '#include "Uefi.h"',
        "",
        f"// The string package set in the form HiiAddPackages takes: a UINT32 size,",
        f"// then one string package per language ({', '.join(t for t, _ in src.languages)}).",
        f"inline constexpr UINTN {size_name} = {total};",
        f"alignas(4) extern const UINT8 {symbol}[{size_name}];",
        "",
        "// String IDs. ID 1 of every language is the language's own name.",
    ]
    width = max((len(s.name) for s in src.strings), default=0)
    for s in src.strings:
        out.append(f"inline constexpr UINT16 {s.name.ljust(width)} = {s.id};")
    return "\n".join(out) + "\n"


def emit_cpp(symbol, header_name, source_name, total, packages):
    out = [
        f"// Generated by uni2pkg.py from {source_name}; edit the .uni, not this file.",
        f'#include "{header_name}"',
        "",
        f"alignas(4) extern const UINT8 {symbol}[{symbol}Size] = {{",
        "  // Size of the package set",
    ]
    out += c_bytes(struct.pack("<I", total))
    for tag, package in packages:
        out.append(f"  // {tag}")
        out += c_bytes(package)
    out.append("};")
    return "\n".join(out) + "\n"


def write(path, data):
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(path, "wb") as f:
        f.write(data)


def main(argv):
    ap = argparse.ArgumentParser(description="Compile a .uni source into an HII string package set.")
    ap.add_argument("source")
    ap.add_argument("--symbol", required=True, help="C name of the package-set array, e.g. gStartupMenuStrings")
    ap.add_argument("--cpp", required=True, help="C++ source to write")
    ap.add_argument("--header", required=True, help="header to write next to it")
    ap.add_argument("--bin", help="also write the raw package set")
    args = ap.parse_args(argv)
    if not NAME_RE.match(args.symbol):
        ap.error(f"'{args.symbol}' is not a C identifier")
    try:
        with open(args.source, encoding="utf-8") as f:
            text = f.read()
    except UnicodeDecodeError as e:
        print(f"{args.source}: error: not UTF-8 ({e})", file=sys.stderr)
        return 1
    try:
        src = parse(args.source, text)
        total, packages = encode_set(src)
    except (UniError, ValueError) as e:
        print(e, file=sys.stderr)
        return 1
    source_name = os.path.basename(args.source)
    write(args.header, emit_header(src, args.symbol, source_name, total))
    write(args.cpp, emit_cpp(args.symbol, os.path.basename(args.header), source_name, total, packages))
    if args.bin:
        write(args.bin, b"".join([struct.pack("<I", total)] + [p for _, p in packages]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
