#!/usr/bin/env python3
"""Writes the starting corpus of the fuzz entries: a few small packets (good and damaged) and a
few table files. The fuzzers add what they find to these directories; keep them small."""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def header(version=2, orig=(2, 500, 17, 3), dest=(2, 500, 17, 0), password=b"pw"):
    h = struct.pack("<12H", orig[2], dest[2], 1999, 2, 5, 7, 4, 9, 33600, version, orig[1],
                    dest[1])
    h += bytes([0, 0]) + password.ljust(8, b"\0")[:8]
    h += struct.pack("<4H", orig[0], dest[0], 0, 0x0100) + bytes([0, 0])
    h += struct.pack("<5H", 0x0001, orig[0], dest[0], orig[3], dest[3]) + b"\0\0\0\0"
    assert len(h) == 58
    return h


def message(text, to=b"All", frm=b"Sender", subject=b"Subject", mtype=2, attr=0,
            date=b"05 Mar 99  07:04:09"):
    fixed = struct.pack("<7H", mtype, 3, 17, 500, 500, attr, 0) + date.ljust(20, b"\0")[:20]
    return fixed + to + b"\0" + frm + b"\0" + subject + b"\0" + text + b"\0"


ECHO = (b"AREA:FIDO.TEST\r\x01MSGID: 2:500/17.3 12345678\r\x01REPLY: 2:500/1.0 abcdef01\r"
        b"\x01CHRS: LATIN-1 2\rHello caf\xe9\r\r--- Test\r * Origin: Test (2:500/17.3)\r"
        b"SEEN-BY: 500/17\r\x01PATH: 500/17\r")
NET = (b"\x01TOPT 3\r\x01FMPT 1\r\x01INTL 2:500/17 2:500/17\r\x01MSGID: 2:500/17.1 1\r"
       b"\x01REPLYADDR user@example.org\rTo: user@example.org\rText\r")
UTF8 = b"AREA:UTF\r\x01CHRS: UTF-8 4\r\xd0\x9f\xd1\x80\xd0\xb8 \xe2\x82\xac \xff\xfe\r"

PACKETS = {
    "echomail.pkt": header() + message(ECHO) + b"\0\0",
    "netmail.pkt": header() + message(NET, attr=0x10) + b"\0\0",
    "two_messages.pkt": header() + message(ECHO) + message(UTF8, attr=1) + b"\0\0",
    "no_terminator.pkt": header() + message(ECHO),
    "type3_second.pkt": header() + message(ECHO) + message(NET, mtype=3) + b"\0\0",
    "empty_63.pkt": header() + b"\0" * 5,
    "cut_fixed_part.pkt": header() + message(ECHO) + message(NET)[:20],
    "trailing_kludge.pkt": header() + message(b"AREA:X\rtext\r\x01TRAILING: x") +
                           message(b"next") + b"\0\0",
    "flawed_date.pkt": header() + message(b"t", date=b"Fri  5 Mar 99 07:04") + b"\0\0",
    "long_names.pkt": header() + message(b"t", to=b"N" * 80, subject=b"S" * 90) + b"\0\0",
}

TABLES = {
    "latin1_part": "".join(f"={c:02X} U+{c:04X}\n" for c in range(0xA0, 0x100)),
    "names_and_cr": "=80 U+20AC EURO SIGN\r\n=E9 U+00E9 LATIN SMALL LETTER E WITH ACUTE\r\n",
    "comment_third": "=80 U+0410\n=81 U+0411\n# comment\n",
    "odd_forms": "=0x80U+0x20AC\n=41 U+0041\n=1FF U+FFFFFF\n=C0 U+07FF\n=C1 U+0800",
    "empty": "",
    "duplicates": "=F0 U+00E9\n=A0 U+00E9\n=A4 U+0024\n",
    "equivalents": "# plain texts\nU+2026 \"...\" ELLIPSIS\nU+00AB '\"'\nU+2122 \"(TM)\"\n"
                   "U+00AD \"\"\nU+1F642 \":-)\"\n=AB U+00AB\n",
    "equivalents_bad": "U+2026 \"...\nU+D800 \"x\"\nU+110000 \"y\"\nU+2013 \"123456789\"\n",
}


def main():
    for name, data in PACKETS.items():
        with open(os.path.join(HERE, "corpus", "packet", name), "wb") as f:
            f.write(data)
    for name, text in TABLES.items():
        with open(os.path.join(HERE, "corpus", "charset_table", name), "wb") as f:
            f.write(text.encode("ascii"))


if __name__ == "__main__":
    main()
