#!/usr/bin/env python3
"""Writes the seed inputs of each fuzz target into fuzz/corpus/TARGET/.

Seeds are what the program reads in real use; inputs named "finding-*" are documents that once
ended or hung the program and must stay harmless. Inputs that libFuzzer finds later are copied
into the corpus by hand (keep them small)."""
import datetime as dt
import os
import plistlib
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def put(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


def binary(value):
    return plistlib.dumps(value, fmt=plistlib.FMT_BINARY)


def xml(value):
    return plistlib.dumps(value, fmt=plistlib.FMT_XML)


def assemble(objects, ref_size, top=0):
    """A binary property list from objects whose references are already written."""
    out = bytearray(b"bplist00")
    offsets = []
    for obj in objects:
        offsets.append(len(out))
        out += obj
    table = len(out)
    offset_size = 4 if table > 0xFFFF else 2 if table > 0xFF else 1
    for offset in offsets:
        out += offset.to_bytes(offset_size, "big")
    out += bytes(6) + bytes([offset_size, ref_size])
    out += struct.pack(">QQQ", len(objects), top, table)
    return bytes(out)


def nested_lists(depth):
    objects = [b"\xa1" + (i + 1).to_bytes(4, "big") for i in range(depth - 1)]
    return assemble(objects + [b"\xa0"], 4)


def doubling_lists(levels):
    objects = [b"\xa2" + bytes([i + 1, i + 1]) for i in range(levels)]
    return assemble(objects + [b"\x10\x01"], 1)


def date_object(seconds):
    return assemble([b"\x33" + struct.pack(">d", seconds)], 1)


# What databases, templates and the phone store: a structure, rules, members, formulas.
structure = [
    {"ID": 1, "NM": "Name", "FT": 0, "FS": [], "INDX": 1, "LVCOL": 0, "ADJ": -1},
    {"ID": 2, "NM": "Kind", "FT": 8, "FS": ["A", "B", "C"], "INDX": 2, "LVCOL": 120, "ADJ": 0},
    {"ID": 3, "NM": "Total", "FT": 11, "FS": [{"T": "TN", "N": 4}, {"T": "TO", "N": "+"},
                                               {"T": "TN", "N": 5}], "INDX": 3},
]
rules = [
    {"i": 1, "y": 0, "m": 0, "f": "apple"},
    {"i": 4, "y": 3, "m": 3, "f": ["1", "5,5"]},
    {"i": 6, "y": 4, "m": 1, "f": dt.datetime(2021, 3, 14, 15, 9, 26)},
    {"i": 7, "y": 5, "m": 3, "f": [dt.datetime(2001, 1, 1, 9), dt.datetime(2001, 1, 1, 10)]},
    {"i": 2, "y": 8, "m": 0, "f": 2},
    {"i": 9, "y": 16, "m": 0},
]
members = [{"i": 1, "d": 1700000000.5}, {"i": 2, "d": 1700000100.0}]
values = [{"RS": structure[0], "RV": "apple"}, {"RS": {"FT": 12}, "RV": 1000.5}]
dates = [dt.datetime(1900, 1, 1), dt.datetime(1999, 6, 15, 12, 0, 0, 250000),
         dt.datetime(2100, 1, 1)]

for target in ("plist_decode", "stored_values"):
    put(target, "structure.bplist", binary(structure))
    put(target, "structure.xml", xml(structure))
    put(target, "rules.bplist", binary(rules))
    put(target, "rules.xml", xml(rules))
    put(target, "members.bplist", binary(members))
    put(target, "values.bplist", binary(values))
    put(target, "kinds.bplist", binary({"int": -(2**63), "big": 2**64 - 1, "real": 2.5,
                                        "data": b"\x00\xff", "true": True, "text": "Zo\u00eb",
                                        "empty": [], "map": {}}))
    put(target, "finding-nul-in-utf16-string.bplist", binary("\u00e9\x00"))
    put(target, "finding-nul-in-key.bplist", binary({"k\x00ey": "v", "x": ["a\x00"]}))
    put(target, "finding-nul-in-xml.xml",
        b"<?xml version=\"1.0\"?><plist><dict><key>k\x00</key><string>a\x00b</string></dict>"
        b"</plist>")
    put(target, "finding-shared-references-2-20.bplist", doubling_lists(20))
    put(target, "finding-shared-references-2-28.bplist", doubling_lists(28))
    put(target, "finding-self-reference.bplist", assemble([b"\xa1\x00"], 1))
    put(target, "finding-dates-outside-int32.bplist", binary(dates))
    put(target, "finding-date-1e300.bplist", date_object(1e300))
put("plist_decode", "finding-nested-100000.bplist", nested_lists(100000))
put("plist_decode", "finding-nested-20000.xml", b"<plist>" + b"<array>" * 20000)
# Rule numbers beyond every integer type.
put("stored_values", "finding-rule-numbers-out-of-range.bplist", binary([
    {"i": 1e19, "y": "9223372036854775808", "m": -1e300, "f": 1e19},
    {"i": 1, "y": 4, "m": 3, "f": [-1e300, 1e300]},
    {"i": 1, "y": 5, "m": 0, "f": 1e300},
    {"i": 1, "y": 8, "m": 0, "f": "9223372036854775808"},
]))

texts = ["12.5", "-3e5", "  +0042abc", "9223372036854775808", "-9223372036854775809", "1e300",
         "255,128,0", "0.5,1e300,-7", "Helvetica,12", ",12", "Times New Roman", "yes", "T",
         "\u00c4\u00d6\u00fc\u00df \u0130stanbul", "1.234,5", ""]
for n, text in enumerate(texts):
    put("value_scanners", f"text-{n:02d}", text)
put("value_scanners", "finding-seconds-1e300", struct.pack("<d", 1e300) + b"1e300")
put("value_scanners", "finding-seconds-minus-1e300", struct.pack("<d", -1e300))

put("ftp_listing", "unix", "total 3\n"
    "drwxr-xr-x   2 user  group     4096 Mar 14 15:09 Databases\n"
    "-rw-r--r--   1 user  group   123456 Jan  2  2020 Notes.cdx\n"
    "lrwxrwxrwx   1 user  group        7 Dec 31 23:59 link -> target\n")
put("ftp_listing", "dos", "listing\n"
    "03-14-21  03:09PM       <DIR>          Databases\n"
    "01-02-20  11:00AM               123456 Notes.cdx\n")
put("ftp_listing", "eplf", "listing\n+i8388621.48594,m825718503,r,s280,\tdjb.html\n"
    "+/,m824255907,\t514\n")
put("ftp_listing", "vms", "listing\nCORE.DIR;1      1  8-SEP-1996 16:09 [SYSTEM] (RWE,RWE,RE,RE)\n")
put("ftp_listing", "cut-off", "listing\n-rw-r--r-- 1 u g 1 Jan 1 2020 a")

put("ftp_reply", "simple", "220 ready\r\n331 password\r\n230 in\r\n257 \"/\" is here\r\n")
put("ftp_reply", "multi-line", "220-Welcome\r\n more\r\n220 ready\r\n211-Features:\r\n PASV\r\n"
    "211 End\r\n")
put("ftp_reply", "overlong", "220 " + "x" * 300 + "\r\n200 ok\r\n")
put("ftp_reply", "no-line-end", "220 ready")
