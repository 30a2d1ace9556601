/*
 * Tests a property-list codec that writes the binary form and reads either binary or XML into
 * QVariant, checking values against Python's plistlib in both directions. Beside round trips of
 * every stored kind, it builds binary documents by hand with assemble to test what the reader
 * refuses: nesting past kMaxDepth, shared references that expand past a budget, lists that hold
 * themselves, dates QDateTime cannot hold, and damaged trailers, offsets and objects. The last
 * test damages every byte of a valid document, and any document that still reads must write back
 * stably.
 */
#include "Plist.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSize>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>

namespace {

// One value of each stored kind, inside maps and a list; the integers are qint64 and include
// values past 32 bits in both signs, and the text mixes characters outside ASCII.
QVariant sample()
{
    return QVariantList{
        QVariantMap{{"ID", qint64(1)}, {"NM", "Name"}, {"FT", 0}, {"FS", QVariantList{}}},
        QVariantMap{{"neg", qint64(-5)}, {"big", qint64(1) << 40}, {"min", qint64(-1) << 40}},
        3.25,
        true,
        false,
        QByteArray("\x00\x01\xfe", 3),
        QString::fromUtf8("Zoë – ☃"),
        Plist::dateFromReferenceSeconds(123456789.5),
    };
}

// Runs Python's own plistlib, an implementation independent of ours.
QByteArray python(const QString& script, const QByteArray& input)
{
    QProcess p;
    // The interpreter path is fixed, so these tests need python3 at /usr/bin.
    p.start("/usr/bin/python3", {"-c", script});
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(testsupport::scaled(30000));
    // The exit code is checked with stderr attached, so a script error shows Python's own message
    // in the failure.
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

} // namespace

TEST(Plist, roundTripsEveryStoredKind)
{
    const QByteArray bin = Plist::toBinary(sample());
    // bplist00 is the magic and version that open every binary property list.
    ASSERT_TRUE(bin.startsWith("bplist00"));
    const auto back = Plist::fromBinary(bin);
    ASSERT_TRUE(back.has_value());
    const QVariantList list = back->toList();
    const QVariantList expected = sample().toList();
    ASSERT_EQ(list.size(), expected.size());
    EXPECT_EQ(list[0].toMap().value("NM").toString(), "Name");
    EXPECT_EQ(list[0].toMap().value("ID").toLongLong(), 1);
    EXPECT_EQ(list[1].toMap().value("neg").toLongLong(), -5);
    EXPECT_EQ(list[1].toMap().value("big").toLongLong(), qint64(1) << 40);
    EXPECT_EQ(list[1].toMap().value("min").toLongLong(), qint64(-1) << 40);
    EXPECT_DOUBLE_EQ(list[2].toDouble(), 3.25);
    EXPECT_TRUE(list[3].toBool());
    EXPECT_FALSE(list[4].toBool());
    EXPECT_EQ(list[5].toByteArray(), QByteArray("\x00\x01\xfe", 3));
    EXPECT_EQ(list[6].toString(), QString::fromUtf8("Zoë – ☃"));
    // The date is compared with one made by the same conversion, so half a second in 123456789.5
    // must survive the round trip.
    EXPECT_EQ(list[7].toDateTime(), expected[7].toDateTime());
}

TEST(Plist, rejectsGarbageAndUnsupportedValues)
{
    EXPECT_FALSE(Plist::fromBinary(QByteArray()).has_value());
    EXPECT_FALSE(Plist::fromBinary("bplist00 but truncated").has_value());
    // A QSize has no property-list kind, so the writer gives an empty array rather than a partial
    // document.
    EXPECT_TRUE(Plist::toBinary(QVariant::fromValue(QSize(1, 2))).isEmpty());
}

TEST(Plist, datesCountFrom2001)
{
    // 978307200 Unix seconds is 2001-01-01 00:00 UTC; 60 seconds past it must read back as 60
    // reference seconds.
    EXPECT_EQ(Plist::dateFromReferenceSeconds(0).toSecsSinceEpoch(), 978307200);
    EXPECT_DOUBLE_EQ(
        Plist::referenceSecondsFromDate(QDateTime::fromSecsSinceEpoch(978307260, Qt::UTC)), 60.0);
}

TEST(Plist, pythonReadsWhatWeWrite)
{
    const QByteArray out =
        python("import plistlib,sys,json,datetime\n"
               "v=plistlib.loads(sys.stdin.buffer.read())\n"
               "def enc(o):\n"
               "  if isinstance(o,bytes): return 'bytes:'+o.hex()\n"
               "  if isinstance(o,datetime.datetime): return 'date:'+o.isoformat()\n"
               "  raise TypeError\n"
               "print(json.dumps(v,default=enc,sort_keys=True,ensure_ascii=True))",
               Plist::toBinary(sample()));
    // sort_keys fixes the order of map keys in the JSON, and the date, 123456789.5 s after 2001,
    // prints with no zone because plistlib gives naive UTC datetimes.
    EXPECT_EQ(out.trimmed().toStdString(),
              R"([{"FS": [], "FT": 0, "ID": 1, "NM": "Name"}, )"
              R"({"big": 1099511627776, "min": -1099511627776, "neg": -5}, 3.25, true, false, )"
              R"("bytes:0001fe", "Zo\u00eb \u2013 \u2603", "date:2004-11-29T21:33:09.500000"])");
}

TEST(Plist, weReadWhatPythonWrites)
{
    const QByteArray bin = python(
        "import plistlib,sys,datetime\n"
        "v={'i':-3,'l':[1,2.5,'x',False],'d':b'\\x01\\x02','t':datetime.datetime(2020,1,2,3,4,5),"
        "'u':'\\u00e9'}\n"
        "sys.stdout.buffer.write(plistlib.dumps(v,fmt=plistlib.FMT_BINARY))",
        {});
    const auto v = Plist::fromBinary(bin);
    ASSERT_TRUE(v.has_value());
    const QVariantMap m = v->toMap();
    EXPECT_EQ(m.value("i").toLongLong(), -3);
    EXPECT_EQ(m.value("l").toList(), (QVariantList{qint64(1), 2.5, "x", false}));
    EXPECT_EQ(m.value("d").toByteArray(), QByteArray("\x01\x02"));
    // plistlib writes the naive datetime as UTC, so it reads back as the same wall time in UTC.
    EXPECT_EQ(m.value("t").toDateTime(), QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC));
    EXPECT_EQ(m.value("u").toString(), QString::fromUtf8("é"));
}

TEST(Plist, longListsKeepTheirOrder)
{
    QVariantList members;
    // 5000 maps make far more than 256 objects, so the references and offsets need more than one
    // byte and their order is tested at that width.
    for (int i = 0; i < 5000; ++i)
        members.append(QVariantMap{{"i", qint64(i)}, {"d", 1700000000.0 + i}});
    const auto back = Plist::fromBinary(Plist::toBinary(members));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->toList(), members);
}

namespace {

// Writes the low width bytes of value, most significant first: width 2 with 0x0102 gives 01 02.
void appendBigEndian(QByteArray& out, quint64 value, int width)
{
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8)
        out.append(char(quint8(value >> shift)));
}

// A binary property list put together by hand from its objects, whose references are already
// written `refSize` bytes wide: documents no well-behaved writer makes.
QByteArray assemble(const QList<QByteArray>& objects, int refSize, quint64 top = 0)
{
    // Lays the document out as header, objects, offset table, then a 32-byte trailer: six zero
    // bytes, offset size, reference size, and then the object count, top object and table position
    // as 8-byte numbers. References inside the objects are left exactly as the caller wrote them.
    QByteArray out("bplist00");
    QList<quint64> offsets;
    for (const QByteArray& object : objects) {
        offsets.append(quint64(out.size()));
        out += object;
    }
    const quint64 table = quint64(out.size());
    // Offsets are as wide as the table position needs: a table starting at 300 gets 2-byte
    // offsets, and no offset passes the table.
    const int offsetSize = table > 0xFFFF ? 4 : table > 0xFF ? 2 : 1;
    for (quint64 offset : offsets)
        appendBigEndian(out, offset, offsetSize);
    out += QByteArray(6, '\0');
    out += char(offsetSize);
    out += char(refSize);
    appendBigEndian(out, quint64(objects.size()), 8);
    appendBigEndian(out, top, 8);
    appendBigEndian(out, table, 8);
    return out;
}

// Arrays each holding the next one, `depth` of them, the innermost empty.
QByteArray nestedBinaryLists(int depth)
{
    QList<QByteArray> objects;
    for (int i = 0; i + 1 < depth; ++i) {
        QByteArray object(1, char(0xA1));
        // Each array holds one 4-byte reference to object i + 1, matching the refSize of 4 passed
        // below, so object 0 is the outermost.
        appendBigEndian(object, quint64(i + 1), 4);
        objects.append(object);
    }
    objects.append(QByteArray(1, char(0xA0)));
    return assemble(objects, 4);
}

QByteArray nestedXmlLists(int depth)
{
    return "<plist>" + QByteArray("<array>").repeated(depth) +
           QByteArray("</array>").repeated(depth) + "</plist>";
}

// Arrays of two references to the same next array, `levels` of them, over one integer: a few
// bytes that mean 2^levels integers.
QByteArray doublingLists(int levels)
{
    QList<QByteArray> objects;
    for (int i = 0; i < levels; ++i)
        objects.append(QByteArray("\xA2") + char(i + 1) + char(i + 1));
    objects.append(QByteArray("\x10\x01", 2));
    return assemble(objects, 1);
}

QVariant nestedVariantLists(int depth)
{
    // depth 1 gives [] and depth 2 gives [[]]: the count includes the innermost empty list, as
    // nestedBinaryLists and nestedXmlLists do.
    QVariant value = QVariantList{};
    for (int i = 1; i < depth; ++i)
        value = QVariantList{value};
    return value;
}

QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

// Python's repr of each value of the document it is given, one a line.
QByteArray pythonRepr(const QByteArray& document)
{
    // ascii() escapes NUL and non-ASCII characters, so the output compares as plain bytes; a
    // top-level list gives one line per member, and any other value gives one line.
    return python("import plistlib,sys\n"
                  "v=plistlib.loads(sys.stdin.buffer.read())\n"
                  "for x in (v if isinstance(v,list) else [v]): print(ascii(x))",
                  document);
}

} // namespace

TEST(Plist, textHoldingNulIsReadAndWrittenWhole)
{
    // UTF-16 with U+0000 in a value and in a key: Python writes them, we read them intact.
    const QByteArray single =
        python("import plistlib,sys\n"
               "sys.stdout.buffer.write(plistlib.dumps('\\u00e9\\x00',fmt=plistlib.FMT_BINARY))",
               {});
    ASSERT_EQ(single.size(), 46);
    // The character after é is U+0000, which must be kept rather than end the string.
    EXPECT_EQ(Plist::fromBinary(single), QVariant(QStringLiteral(u"é\u0000")));

    const QByteArray keyed =
        python("import plistlib,sys\n"
               "v={'k\\x00ey':'v','x':['a\\x00','\\u00e9\\x00z']}\n"
               "sys.stdout.buffer.write(plistlib.dumps(v,fmt=plistlib.FMT_BINARY))",
               {});
    const QVariantMap expected{
        {QStringLiteral(u"k\u0000ey"), "v"},
        {"x", QVariantList{QStringLiteral(u"a\u0000"), QStringLiteral(u"é\u0000z")}}};
    EXPECT_EQ(Plist::fromBinary(keyed), QVariant(expected));

    // And what we write, Python reads with the same characters.
    EXPECT_EQ(pythonRepr(Plist::toBinary(QVariantList{expected, QStringLiteral(u"é\u0000")})),
              "{'k\\x00ey': 'v', 'x': ['a\\x00', '\\xe9\\x00z']}\n'\\xe9\\x00'\n");
}

TEST(Plist, xmlCannotCarryNulAndIsRefused)
{
    // The explicit length keeps the embedded NUL, where a plain C-string literal would stop.
    EXPECT_FALSE(Plist::fromBinary(QByteArray("<plist><string>a\0b</string></plist>", 36)));
    // A character reference to 0 is refused like a raw NUL, while other references such as &#x41;
    // still decode, as the last check shows.
    EXPECT_FALSE(Plist::fromBinary("<plist><string>a&#0;b</string></plist>"));
    EXPECT_FALSE(
        Plist::fromBinary(QByteArray("<plist><dict><key>k\0</key><true/></dict></plist>", 46)));
    EXPECT_EQ(Plist::fromBinary("<plist><string>a&#x41;&amp;</string></plist>"), QVariant("aA&"));
}

TEST(Plist, nestingPastTheLimitIsRefusedBeforeItIsFollowed)
{
    // Refusal must come before the levels are followed, at 100000 levels as at one past kMaxDepth.
    EXPECT_GT(nestedBinaryLists(100000).size(), 800000);
    EXPECT_FALSE(Plist::fromBinary(nestedBinaryLists(100000)));
    EXPECT_FALSE(Plist::fromBinary(nestedXmlLists(100000)));

    // kMaxDepth + 1 is refused by both readers and by the writer, while kMaxDepth itself reads and
    // writes, so the innermost empty list counts as a level.
    EXPECT_FALSE(Plist::fromBinary(nestedBinaryLists(Plist::kMaxDepth + 1)));
    EXPECT_FALSE(Plist::fromBinary(nestedXmlLists(Plist::kMaxDepth + 1)));
    EXPECT_TRUE(Plist::toBinary(nestedVariantLists(Plist::kMaxDepth + 1)).isEmpty());

    const QVariant deepest = nestedVariantLists(Plist::kMaxDepth);
    EXPECT_EQ(Plist::fromBinary(nestedBinaryLists(Plist::kMaxDepth)), deepest);
    EXPECT_EQ(Plist::fromBinary(nestedXmlLists(Plist::kMaxDepth)), deepest);
    EXPECT_EQ(Plist::fromBinary(Plist::toBinary(deepest)), deepest);
}

TEST(Plist, sharedReferencesCountOncePerUse)
{
    // 2^20 and 2^28 integers from documents of a hundred-odd bytes: refused, and at once.
    EXPECT_LT(doublingLists(20).size(), 200);
    EXPECT_FALSE(Plist::fromBinary(doublingLists(20)));
    EXPECT_FALSE(Plist::fromBinary(doublingLists(28)));
    // 62 levels stand for 2^62 integers, a count that is refused like the smaller ones.
    EXPECT_FALSE(Plist::fromBinary(doublingLists(62)));

    // Within the budget, every use holds the shared value.
    const auto small = Plist::fromBinary(doublingLists(3));
    ASSERT_TRUE(small);
    const QVariant pair = QVariantList{qint64(1), qint64(1)};
    const QVariant four = QVariantList{pair, pair};
    EXPECT_EQ(*small, QVariant(QVariantList{four, four}));

    // A list that holds itself, directly or through another.
    EXPECT_FALSE(Plist::fromBinary(assemble({QByteArray("\xA1\x00", 2)}, 1)));
    EXPECT_FALSE(Plist::fromBinary(
        assemble({QByteArray("\xA1\x01", 2), QByteArray("\xA2\x02\x00", 3), "\x09"}, 1)));
}

TEST(Plist, datesKeepEveryMillisecondBothWays)
{
    // Dates from year 1 to 9999, on both sides of 2001 and with milliseconds, so the reference
    // seconds are negative, large and fractional.
    const QList<QDateTime> dates{utc(1900, 1, 1),
                                 utc(1999, 6, 15, 12, 0, 0, 250),
                                 utc(2100, 1, 1),
                                 utc(1, 1, 1),
                                 utc(1932, 12, 13, 20, 45, 51),
                                 utc(2069, 1, 19, 3, 14, 8),
                                 utc(2000, 12, 31, 23, 59, 59, 999),
                                 utc(9999, 12, 31, 23, 59, 59)};
    const QByteArray fromPython =
        python("import plistlib,sys,datetime as d\n"
               "v=[d.datetime(1900,1,1),d.datetime(1999,6,15,12,0,0,250000),d.datetime(2100,1,1),"
               "d.datetime(1,1,1),d.datetime(1932,12,13,20,45,51),d.datetime(2069,1,19,3,14,8),"
               "d.datetime(2000,12,31,23,59,59,999000),d.datetime(9999,12,31,23,59,59)]\n"
               "sys.stdout.buffer.write(plistlib.dumps(v,fmt=plistlib.FMT_BINARY))",
               {});
    auto read = Plist::fromBinary(fromPython);
    ASSERT_TRUE(read);
    const QVariantList expected(dates.begin(), dates.end());
    EXPECT_EQ(read->toList(), expected);

    // Read, write, read again: nothing moves, however often.
    for (int round = 0; round < 3; ++round) {
        const QByteArray written = Plist::toBinary(*read);
        read = Plist::fromBinary(written);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->toList(), expected) << "round " << round;
    }
    EXPECT_EQ(pythonRepr(Plist::toBinary(expected)),
              "datetime.datetime(1900, 1, 1, 0, 0)\n"
              "datetime.datetime(1999, 6, 15, 12, 0, 0, 250000)\n"
              "datetime.datetime(2100, 1, 1, 0, 0)\n"
              "datetime.datetime(1, 1, 1, 0, 0)\n"
              "datetime.datetime(1932, 12, 13, 20, 45, 51)\n"
              "datetime.datetime(2069, 1, 19, 3, 14, 8)\n"
              "datetime.datetime(2000, 12, 31, 23, 59, 59, 999000)\n"
              "datetime.datetime(9999, 12, 31, 23, 59, 59)\n");

    // Seconds a QDateTime cannot hold make the document unreadable, not a wrong date.
    for (const double seconds : {1e300, -1e300, std::nan("")}) {
        // A date object holding an 8-byte big-endian double of reference seconds, here one far
        // outside any date's range, or NaN.
        QByteArray date("\x33");
        quint64 bits = 0;
        std::memcpy(&bits, &seconds, sizeof bits);
        appendBigEndian(date, bits, 8);
        EXPECT_FALSE(Plist::fromBinary(assemble({date}, 1))) << seconds;
        EXPECT_FALSE(Plist::dateFromReferenceSeconds(seconds).isValid());
    }
    // An invalid QDateTime cannot be written, so the writer gives nothing.
    EXPECT_TRUE(Plist::toBinary(QDateTime()).isEmpty());
}

TEST(Plist, integersOverTheWholeRangeAgreeWithPython)
{
    const QByteArray fromPython =
        python("import plistlib,sys\n"
               "v=[0,255,256,65535,65536,2**32-1,2**32,2**63-1,-1,-2**63,2**64-1]\n"
               "sys.stdout.buffer.write(plistlib.dumps(v,fmt=plistlib.FMT_BINARY))",
               {});
    // 2^64 - 1 has no qint64 form, so it is expected as quint64; every other value fits in qint64.
    const QVariantList expected{qint64(0),
                                qint64(255),
                                qint64(256),
                                qint64(65535),
                                qint64(65536),
                                qint64(4294967295),
                                qint64(4294967296),
                                std::numeric_limits<qint64>::max(),
                                qint64(-1),
                                std::numeric_limits<qint64>::min(),
                                std::numeric_limits<quint64>::max()};
    EXPECT_EQ(Plist::fromBinary(fromPython), QVariant(expected));
    EXPECT_EQ(pythonRepr(Plist::toBinary(expected)),
              "0\n255\n256\n65535\n65536\n4294967295\n4294967296\n9223372036854775807\n-1\n"
              "-9223372036854775808\n18446744073709551615\n");
}

TEST(Plist, xmlReadsAsTheBinaryFormOfTheSameValue)
{
    const QByteArray both = python(
        "import plistlib,sys,datetime as d\n"
        "v={'list':[1,-2,2.5,True,False,'t\\u00e9xt <&>',b'\\x00\\xff',{},[]],"
        "'date':d.datetime(1900,1,1,0,0,1),'big':2**63-1,'neg':-2**63,'nested':{'a':{'b':[1]}},"
        "'empty':'','ws':'  spaced  ','data':b'x'*100}\n"
        "x=plistlib.dumps(v,fmt=plistlib.FMT_XML)\n"
        "b=plistlib.dumps(v,fmt=plistlib.FMT_BINARY)\n"
        "sys.stdout.buffer.write(len(x).to_bytes(4,'big')+x+b)",
        {});
    ASSERT_GT(both.size(), 4);
    // The script puts the XML's length in 4 big-endian bytes in front of it, so the two documents
    // can be split apart here.
    const auto xmlSize = qsizetype(qFromBigEndian<quint32>(both.constData()));
    const auto fromXml = Plist::fromBinary(both.mid(4, xmlSize));
    const auto fromBinary = Plist::fromBinary(both.mid(4 + xmlSize));
    ASSERT_TRUE(fromXml);
    ASSERT_TRUE(fromBinary);
    // XML and binary must read as identical values, including the 2^63 - 1 and -2^63 integers and
    // the empty dict and list.
    EXPECT_EQ(*fromXml, *fromBinary);
    EXPECT_EQ(fromXml->toMap().value("list").toList().value(5).toString(),
              QString::fromUtf8("téxt <&>"));
    EXPECT_EQ(fromXml->toMap().value("date").toDateTime(), utc(1900, 1, 1, 0, 0, 1));
}

// Damaged forms of one small valid document: each is refused.
struct DamagedCase {
    const char* what;
    QByteArray document;
    // PrintTo makes gtest show the case's description instead of its bytes.
    friend void PrintTo(const DamagedCase& c, std::ostream* out) { *out << c.what; }
};

class PlistDamaged : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(PlistDamaged, isRefused)
{
    EXPECT_FALSE(Plist::fromBinary(GetParam().document).has_value()) << GetParam().what;
}

namespace {

// Sets one byte; a negative position counts from the end, so -1 is the last byte.
QByteArray withByte(QByteArray document, qsizetype position, char value)
{
    document[position < 0 ? document.size() + position : position] = value;
    return document;
}

// A list of an integer and a string: ["ab", 1].
const QByteArray kValid = assemble({QByteArray("\xA2\x01\x02"),
                                    "\x52"
                                    "ab",
                                    "\x10\x01"},
                                   1);

// Makes a single object the whole document and its top, with one-byte references.
QByteArray oneObject(const QByteArray& object)
{
    return assemble({object}, 1);
}

} // namespace

// Negative positions address the 32-byte trailer that assemble writes: -26 is the offset size, -25
// the reference size, and -17, -9 and -1 are the low bytes of the object count, the top object and
// the table position. In kValid the objects start at 8, 11 and 14 and the offset table at 16, so
// byte 17 is the second object's offset, byte 9 the list's first reference and byte 11 the start
// of the string.
INSTANTIATE_TEST_SUITE_P(
    Plist, PlistDamaged,
    ::testing::Values(
        DamagedCase{"no trailer", kValid.left(kValid.size() - 1)},
        DamagedCase{"offset size 0", withByte(kValid, -26, 0)},
        DamagedCase{"offset size 9", withByte(kValid, -26, 9)},
        DamagedCase{"reference size 0", withByte(kValid, -25, 0)},
        DamagedCase{"no objects", withByte(kValid, -17, 0)},
        DamagedCase{"more objects than offsets", withByte(kValid, -17, 100)},
        DamagedCase{"top object past the last", withByte(kValid, -9, 3)},
        DamagedCase{"offset table in the trailer", withByte(kValid, -1, char(kValid.size() - 20))},
        DamagedCase{"offset table in the header", withByte(kValid, -1, 2)},
        DamagedCase{"object offset in the trailer", withByte(kValid, 17, char(kValid.size() - 5))},
        DamagedCase{"object offset in the header", withByte(kValid, 17, 3)},
        DamagedCase{"reference past the last object", withByte(kValid, 9, 7)},
        DamagedCase{"string longer than the document", withByte(kValid, 11, '\x5e')},
        DamagedCase{"count that is no integer", oneObject("\x5f\x50")},
        DamagedCase{"count larger than the document",
                    oneObject("\x4f\x13\x7f\xff\xff\xff\xff\xff\xff\xff")},
        DamagedCase{"list longer than the document",
                    oneObject(QByteArray("\xaf\x12\x00\x10\x00\x00", 6))},
        DamagedCase{"dictionary with a number for a key",
                    assemble({"\xd1\x01\x01", "\x10\x01"}, 1)},
        DamagedCase{"null", oneObject(QByteArray(1, '\0'))}, DamagedCase{"fill", oneObject("\x0f")},
        DamagedCase{"unknown kind", oneObject("\x71\x41")},
        DamagedCase{"set", oneObject(QByteArray("\xc0"))},
        DamagedCase{"real of one byte", oneObject("\x20\x01")},
        DamagedCase{"date marker of another size", oneObject(QByteArray("\x32\0\0\0\0", 5))},
        DamagedCase{"integer beyond 64 bits",
                    oneObject(QByteArray("\x14\x01") + QByteArray(15, '\0'))},
        DamagedCase{"integer of 32 bytes", oneObject(QByteArray("\x15") + QByteArray(32, '\0'))},
        DamagedCase{"UTF-16 text cut short", oneObject(QByteArray("\x62\x00\x41\x00", 4))},
        DamagedCase{"XML that is no property list", "<plist><integer>x</integer></plist>"},
        DamagedCase{"XML with two values", "<plist><true/><false/></plist>"},
        DamagedCase{"XML key without a value", "<plist><dict><key>a</key></dict></plist>"},
        DamagedCase{"XML value without a key", "<plist><dict><string>a</string></dict></plist>"},
        DamagedCase{"XML element inside a string", "<plist><string>a<b/></string></plist>"},
        DamagedCase{"XML date of month 13", "<plist><date>2001-13-01T00:00:00Z</date></plist>"},
        DamagedCase{"XML integer past 64 bits",
                    "<plist><integer>18446744073709551616</integer></plist>"},
        DamagedCase{"XML cut short", "<plist><array><true/>"},
        DamagedCase{"neither format", "bpl"}),
    [](const ::testing::TestParamInfo<DamagedCase>& info) {
        // Test names may hold only letters and digits, so every other character of the description
        // is dropped: offset size 0 becomes offsetsize0.
        std::string name;
        for (const char* c = info.param.what; *c; ++c) {
            if (std::isalnum(static_cast<unsigned char>(*c)))
                name += *c;
        }
        return name;
    });

TEST(Plist, everyDamageOfAValidDocumentIsReadOrRefusedAndWhatIsReadWritesBack)
{
    // A small document with a map, a negative integer, data, a date, true and text holding a NUL,
    // so that damage can land in each kind of object.
    const QByteArray document = Plist::toBinary(
        QVariantList{QVariantMap{{"k", "v"}, {QStringLiteral(u"é"), 2.5}}, qint64(-7),
                     QByteArray("\x01", 1), utc(1999, 6, 15), true, QStringLiteral(u"ü\u0000")});
    ASSERT_FALSE(document.isEmpty());
    // Compared as written bytes: a damaged real may read as NaN, which equals nothing.
    auto check = [](const QByteArray& damaged) {
        const auto value = Plist::fromBinary(damaged);
        // A refusal passes; only a document that reads must write back.
        if (!value)
            return;
        const QByteArray written = Plist::toBinary(*value);
        const auto again = Plist::fromBinary(written);
        ASSERT_TRUE(again) << damaged.toHex().toStdString();
        // Writing what was read, reading that and writing again must give the same bytes, so
        // whatever the reader accepts, the writer can represent.
        EXPECT_EQ(Plist::toBinary(*again), written) << damaged.toHex().toStdString();
    };
    // Every prefix shorter than the document, down to empty, must be refused or read cleanly.
    for (qsizetype length = 0; length < document.size(); ++length)
        check(document.left(length));
    // Each byte position is tried with all 256 values, which makes 256 checks per byte of the
    // document.
    for (qsizetype position = 0; position < document.size(); ++position) {
        for (int byte = 0; byte < 256; ++byte)
            check(withByte(document, position, char(byte)));
    }
}
