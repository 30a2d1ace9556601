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

# Bounds (bytes / 16, lines % 64, longest piece), then what the server sends.
put("ftp_listing_gatherer", "unix-within-bounds", b"\xff\x3f\x1f" + b"total 2\n"
    b"drwxr-xr-x 2 user group 4096 Mar 14 15:09 Databases\n"
    b"-rw-r--r-- 1 user group 123456 Jan  2  2020 Notes.cdx\n")
put("ftp_listing_gatherer", "past-the-bytes", b"\x04\x3f\x08" + b"total 1\n"
    + b"-rw-r--r-- 1 owner group 1 Mar 14 12:30 again.cardexo\r\n" * 8)
put("ftp_listing_gatherer", "past-the-lines", b"\xff\x03\x1f" + b"x\n" * 10)
put("ftp_listing_gatherer", "eplf-and-dos-sizes", b"\xff\x3f\x1f" + b"listing\n"
    b"+i8388621.48594,m825718503,r,s280,\tdjb.html\n"
    b"01-02-20  11:00AM               123456 Notes.cdx\n")

put("ftp_reply", "simple", "220 ready\r\n331 password\r\n230 in\r\n257 \"/\" is here\r\n")
put("ftp_reply", "multi-line", "220-Welcome\r\n more\r\n220 ready\r\n211-Features:\r\n PASV\r\n"
    "211 End\r\n")
put("ftp_reply", "overlong", "220 " + "x" * 300 + "\r\n200 ok\r\n")
put("ftp_reply", "no-line-end", "220 ready")
put("ftp_reply", "finding-greeting-without-end", "220-welcome\r\n" + "220-and more\r\n" * 2000)
put("ftp_reply", "finding-passive-reply-elsewhere",
    "220 ready\r\n200 ok\r\n227 Entering Passive Mode (10,9,8,7,4,1)\r\n150 here\r\n")

# --- HTTP answers (first byte: the size of the pieces the reader is fed) ---------------------
put("http_answer", "length", b"\x07HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello")
put("http_answer", "chunked", b"\x03HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
    b"5;piece=1\r\nhello\r\n0\r\nX-Checksum: none\r\n\r\n")
put("http_answer", "interim", b"\x10HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n"
    b"Content-Length: 2\r\n\r\nhi")
put("http_answer", "until-close", b"\x20HTTP/1.0 200 OK\r\n\r\nthe body runs to the close")
put("http_answer", "finding-chunk-longer-than-size",
    b"\x40HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nhello\r\n0\r\n\r\n")
put("http_answer", "finding-endless-interim", b"\x40" + b"HTTP/1.1 100 Continue\r\n\r\n" * 40)
put("http_answer", "finding-endless-headers",
    b"\x40HTTP/1.1 200 OK\r\n" + b"X-A: b\r\n" * 400 + b"\r\n")
put("http_answer", "finding-endless-trailers",
    b"\x40HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n" + b"X-T: t\r\n" * 400)

# --- Dropbox listings (one page's answer a line) ----------------------------------------------
FILE = '{".tag": "file", "name": "a", "path_lower": "/a", "path_display": "/A", "size": 3}'
put("dropbox_listing", "one-page", '{"entries": [%s], "has_more": false}' % FILE)
put("dropbox_listing", "two-pages", '{"entries": [%s], "has_more": true, "cursor": "c1"}\n'
    '{"entries": [{".tag": "folder", "name": "f", "path_lower": "/f"}], "has_more": false}'
    % FILE)
put("dropbox_listing", "finding-repeated-cursor",
    '{"entries": [], "has_more": true, "cursor": "c"}\n' * 3)
put("dropbox_listing", "finding-more-without-end",
    "".join('{"entries": [], "has_more": true, "cursor": "c%d"}\n' % i for i in range(40)))
put("dropbox_listing", "finding-not-an-object", "[1, 2, 3]\n")
put("dropbox_listing", "finding-deep-array", "[" * 5000 + "]" * 5000)
put("dropbox_listing", "finding-negative-size",
    '{"entries": [{".tag": "file", "path_lower": "/a", "size": -5}], "has_more": false}')
put("dropbox_listing", "finding-negative-size-of-another-kind",
    '{"entries": [{".tag": "fil?e", "path_lower": "/a", "size": -5}], "has_more": false}')
put("dropbox_listing", "finding-huge-sizes",
    '{"entries": [{".tag": "file", "path_lower": "/a", "size": 5000000000000000000}, '
    '{".tag": "file", "path_lower": "/b", "size": 5000000000000000000}], "has_more": false}')

# --- Version documents (the first three lines are also compared as versions) ----------------
put("version_document", "english", "5.10\n5.9\n5.9.1\n<English>\n<lastVersion>5.10</lastVersion>\n"
    "<downloadURL>https://example.org/d</downloadURL>\n<titleText>New</titleText>\n"
    "<infoText>A new\nversion</infoText>\n</English>\n")
put("version_document", "finding-mixed-digits", "10.0\n\u0665.1\ns2\n")
put("version_document", "no-block", "1\n2\n3\n<French><lastVersion>2</lastVersion></French>\n")

# --- CSV files ---------------------------------------------------------------------------------
put("csv_reader", "plain", "name,age\nAnn,31\n\"Bob, Jr.\",\"4\"\"2\"\n")
put("csv_reader", "utf16", b"\xff\xfe" + "a;b\r\nc;d\r\n".encode("utf-16-le"))
put("csv_reader", "ragged", "a\tb\tc\nd\ne\tf\n")
put("csv_reader", "finding-too-many-columns", "," * 2000 + "\n")
put("csv_reader", "finding-padded-rows", "x\n" * 5000 + "," * 1990 + "\n")

# --- Zipped bundles -----------------------------------------------------------------------------
import io
import zipfile
import zlib


def zipped(entries, method=zipfile.ZIP_DEFLATED):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", method) as z:
        for name, data in entries:
            # A fixed time, so that the seeds come out the same on every run.
            z.writestr(zipfile.ZipInfo(name, date_time=(1980, 1, 1, 0, 0, 0)), data,
                       compress_type=method)
    return out.getvalue()


def with_declared_size(archive, name, size):
    """The archive with `name`'s uncompressed size given as `size` in both its headers."""
    data = bytearray(archive)
    encoded = name.encode()
    at = 0
    while True:
        at = data.find(b"PK\x03\x04", at)
        if at < 0:
            break
        if data[at + 30:at + 30 + len(encoded)] == encoded:
            data[at + 22:at + 26] = struct.pack("<I", size)
        at += 4
    at = 0
    while True:
        at = data.find(b"PK\x01\x02", at)
        if at < 0:
            break
        if data[at + 46:at + 46 + len(encoded)] == encoded:
            data[at + 24:at + 28] = struct.pack("<I", size)
        at += 4
    return bytes(data)


put("bundle_zip", "bundle", zipped([("B.cardexo/", b""), ("B.cardexo/database.db", b"SQLite"),
                                    ("B.cardexo/images/1", b"\x89PNG")]))
put("bundle_zip", "finding-ratio", zipped([("B.cardexo/database.db", bytes(4 << 20))]))
put("bundle_zip", "finding-many-entries",
    zipped([("B.cardexo/images/%d" % i, b"") for i in range(200)], zipfile.ZIP_STORED))
put("bundle_zip", "finding-more-than-declared",
    with_declared_size(zipped([("B.cardexo/database.db", bytes(20000))], zipfile.ZIP_STORED),
                       "B.cardexo/database.db", 10))

# --- Template files ------------------------------------------------------------------------------
import sqlite3
import tempfile


def sqlite_file(statements):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "t.db")
        db = sqlite3.connect(path)
        db.executescript(statements)
        db.commit()
        db.close()
        with open(path, "rb") as f:
            return f.read()


TEMPLATE = """
CREATE TABLE fields_table (id INTEGER PRIMARY KEY AUTOINCREMENT, field_name, field_type,
  order_index, structure, display_info);
CREATE TABLE data_table (id INTEGER PRIMARY KEY, create_date, edit_date);
CREATE TABLE general_info (creation, edit, sync);
CREATE TABLE icon ('img', 'length', 'date');
INSERT INTO fields_table (field_name, field_type, order_index) VALUES ('Name', 0, 0), ('Notes', 2, 1);
"""
put("template_file", "template", sqlite_file(TEMPLATE))
put("template_file", "finding-icon-view", sqlite_file(TEMPLATE.replace(
    "CREATE TABLE icon ('img', 'length', 'date');",
    "CREATE VIEW icon AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
    "SELECT zeroblob(1000000) AS img, 1000000 AS length, i AS date FROM n ORDER BY date DESC;")))
put("template_file", "finding-endless-fields-view", sqlite_file(
    TEMPLATE.split("INSERT")[0].replace(
        "CREATE TABLE fields_table (id INTEGER PRIMARY KEY AUTOINCREMENT, field_name, field_type,\n"
        "  order_index, structure, display_info);",
        "CREATE VIEW fields_table AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
        "FROM n) SELECT i AS id, 'f' AS field_name, 0 AS field_type, i AS order_index FROM n;")))

# A bundle's file as the program writes it, and with each thing it never puts there.
BUNDLE = TEMPLATE.split("INSERT")[0].replace(
    "CREATE TABLE fields_table (id INTEGER PRIMARY KEY AUTOINCREMENT, field_name, field_type,\n"
    "  order_index, structure, display_info);",
    "CREATE TABLE fields_table (id INTEGER PRIMARY KEY AUTOINCREMENT, field_name TEXT, field_type "
    "INTEGER, field_structure BLOB, length INTEGER, order_index INTEGER, listViewColInfo DEFAULT 0, "
    "adjacent DEFAULT -1);") + """
ALTER TABLE data_table ADD COLUMN `1`;
INSERT INTO fields_table (field_name, field_type, field_structure, length, order_index)
  VALUES ('Name', 0, X'62706C6973743030A008000000000000010100000000000000010000000000000000000000000000000009', 42, 1);
INSERT INTO data_table (create_date, edit_date, `1`) VALUES (1000.5, 0, 'Ann'), (1001.5, 0, 'Bob');
INSERT INTO general_info VALUES (1000, 1001, 0);
PRAGMA user_version = 1;
"""
put("outside_database", "bundle", sqlite_file(BUNDLE))
# A template with exactly the columns the program writes (the one above has others).
put("template_file", "template-own-columns", sqlite_file(BUNDLE))
for name, extra in [
        ("trigger-deletes-others", "CREATE TRIGGER wipe AFTER INSERT ON data_table BEGIN DELETE "
                                   "FROM data_table WHERE id <> NEW.id; END;"),
        ("trigger-ignores-updates", "CREATE TRIGGER keep BEFORE UPDATE ON data_table BEGIN "
                                    "SELECT RAISE(IGNORE); END;"),
        ("view", "CREATE VIEW v AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
                 "SELECT i FROM n;"),
        ("generated-column", "ALTER TABLE fields_table ADD COLUMN g AS (length(field_name));"),
        ("unknown-table", "CREATE TABLE extra (a);"),
        ("index", "CREATE INDEX i ON data_table (create_date);"),
        ("conflict-clause", "CREATE TABLE groups (name UNIQUE ON CONFLICT REPLACE, array);"),
        ("unique-group-name", "CREATE TABLE groups (name UNIQUE, array);"),
        ("numeric-field-label", "ALTER TABLE fields_table RENAME TO old_fields; CREATE TABLE "
                                "fields_table (id INTEGER PRIMARY KEY, field_name NUMERIC, "
                                "field_type, field_structure, length, order_index); INSERT INTO "
                                "fields_table SELECT id, field_name, field_type, field_structure, "
                                "length, order_index FROM old_fields; DROP TABLE old_fields;"),
        ("typed-field-column-added", "ALTER TABLE data_table ADD COLUMN `77` INTEGER;"),
]:
    put("outside_database", "finding-" + name, sqlite_file(BUNDLE + extra))
# Records tables of the right name that do not keep what the store writes.
for name, records in [
        ("unique-field-column", "`1` UNIQUE"),
        ("integer-field-column", "`1` INTEGER"),
        ("not-null-field-column", "`1` NOT NULL"),
        ("strict-records", "`1` ANY) STRICT; --"),
        ("records-without-rowid", "`1`) WITHOUT ROWID; --"),
]:
    put("outside_database", "finding-" + name, sqlite_file(
        BUNDLE.replace("CREATE TABLE data_table (id INTEGER PRIMARY KEY, create_date, edit_date);",
                       "CREATE TABLE data_table (id INTEGER PRIMARY KEY, create_date ANY, "
                       "edit_date ANY, " + records + ");")
        .replace("ALTER TABLE data_table ADD COLUMN `1`;", "")
        .replace("INSERT INTO data_table (create_date, edit_date, `1`) VALUES (1000.5, 0, 'Ann'), "
                 "(1001.5, 0, 'Bob');",
                 "INSERT INTO data_table (id, create_date, edit_date, `1`) VALUES "
                 "(1, 1000.5, 0, 'Ann'), (2, 1001.5, 0, 'Bob');")))

# --- Pictures ----------------------------------------------------------------------------------
import zlib


def png(width, height, depth=1, colour=0, row=None):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff))
    row = row if row is not None else b"\0" * ((width * depth + 7) // 8)
    rows = (b"\0" + row) * height
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def ico(picture, size_byte=0):
    return (struct.pack("<HHH", 0, 1, 1)
            + struct.pack("<BBBBHHII", size_byte, size_byte, 0, 0, 1, 32, len(picture), 22)
            + picture)


def icns(kind, picture):
    block = kind + struct.pack(">I", len(picture) + 8) + picture
    return b"icns" + struct.pack(">I", len(block) + 8) + block


SMALL = png(16, 16, 8, 2, b"\x80\x40\x20" * 16)
put("picture_decode", "png", SMALL)
put("picture_decode", "ico-small-png", ico(SMALL, 16))
put("picture_decode", "icns-ic10-small-png", icns(b"ic10", SMALL))
# A directory that says 256 x 256 (or 1024 x 1024 by the block's type) around a picture of
# 8193 x 8192, just past the bound, and one far past it.
put("picture_decode", "finding-ico-around-a-huge-png", ico(png(8193, 8192)))
put("picture_decode", "finding-icns-ic10-around-a-huge-png", icns(b"ic10", png(8193, 8192)))
put("picture_decode", "finding-icns-ic07-around-a-huge-png", icns(b"ic07", png(8193, 8192)))
put("picture_decode", "finding-ico-cut-in-its-directory", ico(SMALL)[:14])


def gif_on_screen(width, height):
    return (b"GIF89a" + struct.pack("<HHBBB", width, height, 0, 0, 0)
            + b"\x2c" + struct.pack("<HHHHB", 0, 0, 1, 1, 0) + b"\x02\x02\x44\x01\x00;")


def jpeg_with_scans(side, scans):
    # Progressive grey, one one-bit code per table; every scan a byte long, each decoded over
    # the whole picture.
    table = lambda kind: b"\xff\xc4\x00\x14" + kind + b"\x01" + b"\0" * 15 + b"\0"
    return (b"\xff\xd8" + b"\xff\xdb\x00\x43\x00" + b"\x01" * 64
            + b"\xff\xc2\x00\x0b\x08" + struct.pack(">HH", side, side) + b"\x01\x01\x11\x00"
            + table(b"\x00") + table(b"\x10")
            + b"\xff\xda\x00\x08\x01\x01\x00\x00\x00\x00\x00"
            + b"\xff\xda\x00\x08\x01\x01\x00\x01\x3f\x00\x00" * scans + b"\xff\xd9")


def mng():
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff))
    return (b"\x8aMNG\r\n\x1a\n" + chunk(b"MHDR", struct.pack(">7I", 1, 1, 1, 0, 1, 0, 1))
            + png(1, 1, 8)[8:] + chunk(b"MEND", b""))


# Small pictures that decode for long or into gigabytes: a GIF's logical screen, a JPEG's scans,
# an animation format.
put("picture_decode", "finding-gif-on-a-huge-screen", gif_on_screen(16000, 16000))
put("picture_decode", "finding-jpeg-with-many-scans", jpeg_with_scans(4096, 10000))
put("picture_decode", "finding-mng", mng())
put("picture_decode", "jpeg-progressive", jpeg_with_scans(64, 9))
