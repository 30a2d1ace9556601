#include "Plist.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSize>

#include <gtest/gtest.h>

namespace {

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
    p.start("/usr/bin/python3", {"-c", script});
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(30000);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

} // namespace

TEST(Plist, roundTripsEveryStoredKind)
{
    const QByteArray bin = Plist::toBinary(sample());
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
    EXPECT_EQ(list[7].toDateTime(), expected[7].toDateTime());
}

TEST(Plist, rejectsGarbageAndUnsupportedValues)
{
    EXPECT_FALSE(Plist::fromBinary(QByteArray()).has_value());
    EXPECT_FALSE(Plist::fromBinary("bplist00 but truncated").has_value());
    EXPECT_TRUE(Plist::toBinary(QVariant::fromValue(QSize(1, 2))).isEmpty());
}

TEST(Plist, datesCountFrom2001)
{
    EXPECT_EQ(Plist::dateFromReferenceSeconds(0).toSecsSinceEpoch(), 978307200);
    EXPECT_DOUBLE_EQ(
        Plist::referenceSecondsFromDate(QDateTime::fromSecsSinceEpoch(978307260, Qt::UTC)), 60.0);
}

TEST(Plist, pythonReadsWhatWeWrite)
{
    const QByteArray out = python(
        "import plistlib,sys,json,datetime\n"
        "v=plistlib.loads(sys.stdin.buffer.read())\n"
        "def enc(o):\n"
        "  if isinstance(o,bytes): return 'bytes:'+o.hex()\n"
        "  if isinstance(o,datetime.datetime): return 'date:'+o.isoformat()\n"
        "  raise TypeError\n"
        "print(json.dumps(v,default=enc,sort_keys=True,ensure_ascii=True))",
        Plist::toBinary(sample()));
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
    EXPECT_EQ(m.value("t").toDateTime(), QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC));
    EXPECT_EQ(m.value("u").toString(), QString::fromUtf8("é"));
}

TEST(Plist, longListsKeepTheirOrder)
{
    QVariantList members;
    for (int i = 0; i < 5000; ++i)
        members.append(QVariantMap{{"i", qint64(i)}, {"d", 1700000000.0 + i}});
    const auto back = Plist::fromBinary(Plist::toBinary(members));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->toList(), members);
}
