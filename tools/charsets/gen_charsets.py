#!/usr/bin/env python3
"""Writes the character set tables that Mobek converts packet text with.

Each table is a text file named after the set, one line per 8-bit code that has a character:

    =E9 U+00E9 LATIN SMALL LETTER E WITH ACUTE

(the equals sign, the code in hexadecimal, a blank, "U+" and the Unicode value, then the
character's name, which the reader ignores). Codes 0x00 to 0x7F are never listed: they stand for
themselves. A code without a character in the set has no line, and an empty file is a valid,
empty table.

The characters come from the C library's iconv (glibc), asked one byte at a time, so the tables
are exactly what the system's converters do. The source encoding of each set:

    LATIN-1   ISO-8859-1       LATIN-2   ISO-8859-2       LATIN-3   ISO-8859-3
    LATIN-4   ISO-8859-4       LATIN-5   ISO-8859-9 (Latin-5 is the Turkish set, not ISO-8859-5)
    LATIN-9   ISO-8859-15      ARABIC    ISO-8859-6       CYRILLIC  ISO-8859-5
    GREEK     ISO-8859-7       HEBREW    ISO-8859-8       IBMPC     IBM437 (the PC's own set)
    MAC       MACINTOSH        CP437     IBM437           CP850     CP850
    CP852     CP852            CP866     CP866            CP1250    CP1250
    CP1251    CP1251           CP1252    CP1252           KOI8-R    KOI8-R
    ASCII     ASCII: seven bits, so the table is empty.
    VT100     ASCII as well: the VT100 is a seven-bit terminal; its line-drawing set replaces
              seven-bit codes while switched in, which a table of codes 0x80 to 0xFF cannot
              express, so it gets no 8-bit characters.
    KATAKANA  JIS X 0201 half-width katakana at 0xA1 to 0xDF, taken from the single-byte range
              of glibc's SHIFT_JIS (glibc has no 8-bit JIS X 0201 converter of its own).

Usage: gen_charsets.py [output directory]   (default: data/CharSets of the source tree)
"""

import ctypes
import ctypes.util
import os
import sys
import unicodedata

SETS = [
    ("LATIN-1", "ISO-8859-1"),
    ("LATIN-2", "ISO-8859-2"),
    ("LATIN-3", "ISO-8859-3"),
    ("LATIN-4", "ISO-8859-4"),
    ("LATIN-5", "ISO-8859-9"),
    ("LATIN-9", "ISO-8859-15"),
    ("ARABIC", "ISO-8859-6"),
    ("CYRILLIC", "ISO-8859-5"),
    ("GREEK", "ISO-8859-7"),
    ("HEBREW", "ISO-8859-8"),
    ("IBMPC", "IBM437"),
    ("MAC", "MACINTOSH"),
    ("ASCII", "ASCII"),
    ("VT100", "ASCII"),
    ("KATAKANA", "SHIFT_JIS", range(0xA1, 0xE0)),
    ("CP437", "IBM437"),
    ("CP850", "CP850"),
    ("CP852", "CP852"),
    ("CP866", "CP866"),
    ("CP1250", "CP1250"),
    ("CP1251", "CP1251"),
    ("CP1252", "CP1252"),
    ("KOI8-R", "KOI8-R"),
]


class Iconv:
    """One glibc iconv descriptor from `source` to UTF-32LE."""

    def __init__(self, source):
        libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
        self._open = libc.iconv_open
        self._open.restype = ctypes.c_void_p
        self._open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
        self._conv = libc.iconv
        self._conv.restype = ctypes.c_size_t
        self._conv.argtypes = [ctypes.c_void_p] + [ctypes.c_void_p] * 4
        self._close = libc.iconv_close
        self._close.argtypes = [ctypes.c_void_p]
        self._cd = self._open(b"UTF-32LE", source.encode())
        if self._cd in (None, ctypes.c_void_p(-1).value):
            raise SystemExit(f"iconv does not know {source}")

    def convert(self, code):
        """The Unicode value of the single byte `code`, or None when it has no character."""
        self._conv(self._cd, None, None, None, None)  # back to the initial state
        inbuf = ctypes.create_string_buffer(bytes([code]), 1)
        outbuf = ctypes.create_string_buffer(16)
        inptr = ctypes.c_char_p(ctypes.addressof(inbuf))
        outptr = ctypes.c_char_p(ctypes.addressof(outbuf))
        inleft = ctypes.c_size_t(1)
        outleft = ctypes.c_size_t(16)
        result = self._conv(self._cd, ctypes.byref(inptr), ctypes.byref(inleft),
                            ctypes.byref(outptr), ctypes.byref(outleft))
        if result == ctypes.c_size_t(-1).value or inleft.value != 0 or outleft.value != 12:
            return None  # invalid, incomplete (a lead byte) or more than one character
        return int.from_bytes(outbuf.raw[:4], "little")

    def close(self):
        self._close(self._cd)


def table_lines(source, codes):
    conv = Iconv(source)
    lines = []
    for code in codes:
        value = conv.convert(code)
        # The table holds 16-bit values; anything beyond is left out rather than garbled.
        if value is None or value > 0xFFFF:
            continue
        name = unicodedata.name(chr(value), "")
        line = f"={code:02X} U+{value:04X}"
        lines.append(f"{line} {name}" if name else line)
    conv.close()
    return lines


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "data",
                                                                 "CharSets")
    os.makedirs(out_dir, exist_ok=True)
    for entry in SETS:
        name, source = entry[0], entry[1]
        codes = entry[2] if len(entry) > 2 else range(0x80, 0x100)
        lines = table_lines(source, codes)
        with open(os.path.join(out_dir, name), "w", encoding="ascii", newline="\n") as f:
            f.write("".join(line + "\n" for line in lines))
        print(f"{name}: {len(lines)} codes from {source}")


if __name__ == "__main__":
    main()
