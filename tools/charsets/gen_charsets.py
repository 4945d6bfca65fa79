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

Beside the tables the script writes "Equivalents": the plain text that export writes for a
character that the area's set lacks, such as "..." for the ellipsis or '"' for the guillemets,
one line per character:

    U+2026 "..." HORIZONTAL ELLIPSIS

("U+" and the Unicode value in hexadecimal, a blank, the text in double quotes, or in single
quotes when it holds a double quote, then the character's name, which the reader ignores).
Texts are printable ASCII, which every set has, and at most eight bytes; an empty text drops
the character. Lines that start with "#" are comments. The list is typography, spaces,
common symbols and smileys (below), and the Latin letters with diacritics, which lose them.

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


# The file of equivalents in the tables directory; it is no set of its own.
EQUIVALENTS_FILE = "Equivalents"

# Plain equivalents of characters that writers type and many sets lack.
PLAIN = {
    # Spaces of other widths are spaces; invisible characters are dropped.
    0x00A0: " ", 0x2000: " ", 0x2001: " ", 0x2002: " ", 0x2003: " ", 0x2004: " ",
    0x2005: " ", 0x2006: " ", 0x2007: " ", 0x2008: " ", 0x2009: " ", 0x200A: " ",
    0x202F: " ", 0x205F: " ", 0x3000: " ",
    0x00AD: "", 0x200B: "", 0x200C: "", 0x200D: "", 0x2060: "", 0xFEFF: "",
    # Hyphens, dashes and the minus sign.
    0x2010: "-", 0x2011: "-", 0x2012: "-", 0x2013: "-", 0x2014: "-", 0x2015: "-",
    0x2043: "-", 0x2212: "-",
    # Quotation marks, apostrophes, primes.
    0x2018: "'", 0x2019: "'", 0x201A: "'", 0x201B: "'", 0x02BC: "'", 0x00B4: "'",
    0x2032: "'", 0x201C: '"', 0x201D: '"', 0x201E: '"', 0x201F: '"', 0x2033: '"',
    0x00AB: '"', 0x00BB: '"', 0x2039: "<", 0x203A: ">",
    # Punctuation and signs.
    0x2026: "...", 0x2022: "*", 0x2044: "/", 0x2215: "/", 0x00D7: "x", 0x00B1: "+-",
    0x2248: "~", 0x2264: "<=", 0x2265: ">=", 0x00BC: "1/4", 0x00BD: "1/2", 0x00BE: "3/4",
    0x00B9: "1", 0x00B2: "2", 0x00B3: "3", 0x00A9: "(C)", 0x00AE: "(R)", 0x2122: "(TM)",
    0x2116: "N", 0x20AC: "EUR", 0x2190: "<-", 0x2192: "->", 0x2194: "<->", 0x21D0: "<=",
    0x21D2: "=>",
    # Letters without a decomposition of their own, and the Ukrainian i, which looks Latin.
    0x00C6: "AE", 0x00E6: "ae", 0x00D8: "O", 0x00F8: "o", 0x00DF: "ss", 0x00D0: "D",
    0x00F0: "d", 0x00DE: "TH", 0x00FE: "th", 0x0110: "D", 0x0111: "d", 0x0131: "i",
    0x0141: "L", 0x0142: "l", 0x0152: "OE", 0x0153: "oe", 0x0406: "I", 0x0456: "i",
    # Smileys, as FidoNet writes them.
    0x263A: ":-)", 0x263B: ":-)", 0x2639: ":-(", 0x1F600: ":-D", 0x1F603: ":-D",
    0x1F604: ":-D", 0x1F609: ";-)", 0x1F60A: ":-)", 0x1F641: ":-(", 0x1F642: ":-)",
}

# Latin letters with diacritics lose them (NFD: an ASCII letter and combining marks only).
LATIN_LETTERS = range(0x00C0, 0x0250)


def equivalents():
    table = dict(PLAIN)
    for value in LATIN_LETTERS:
        char = chr(value)
        if value in table or not unicodedata.category(char).startswith("L"):
            continue
        parts = unicodedata.normalize("NFD", char)
        if (len(parts) > 1 and parts[0].isascii() and parts[0].isalpha()
                and all(unicodedata.category(c) == "Mn" for c in parts[1:])):
            table[value] = parts[0]
    return table


def equivalent_lines():
    lines = [
        "# Plain equivalents of characters a character set lacks: export writes the text in",
        "# quotes for a character that the message's set has no code for, and \"?\" only for",
        "# a character missing here too. One line per character: U+, the value in hexadecimal,",
        "# the text (printable ASCII, at most 8 bytes, empty to drop the character) in double",
        "# quotes, or in single quotes when it holds a double quote, then anything.",
    ]
    for value, text in sorted(equivalents().items()):
        quote = "'" if '"' in text else '"'
        name = unicodedata.name(chr(value), "")
        line = f"U+{value:04X} {quote}{text}{quote}"
        lines.append(f"{line} {name}" if name else line)
    return lines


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
    lines = equivalent_lines()
    with open(os.path.join(out_dir, EQUIVALENTS_FILE), "w", encoding="ascii", newline="\n") as f:
        f.write("".join(line + "\n" for line in lines))
    print(f"{EQUIVALENTS_FILE}: {len(equivalents())} characters")


if __name__ == "__main__":
    main()
