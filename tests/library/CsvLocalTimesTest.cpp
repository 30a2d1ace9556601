// An import converts each date and time it stores from local time; most without QDateTime.
#include "CsvImport.h"
#include "CsvWriter.h"
#include "FieldDisplayText.h"

#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>
#include <QVariant>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace {

class CsvLocalTimesTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        oldZone_ = qgetenv("TZ");
        hadZone_ = qEnvironmentVariableIsSet("TZ");
        qputenv("TZ", GetParam());
        ::tzset();
    }
    void TearDown() override
    {
        if (hadZone_)
            qputenv("TZ", oldZone_);
        else
            qunsetenv("TZ");
        ::tzset();
    }

private:
    QByteArray oldZone_;
    bool hadZone_ = false;
};

long offsetAt(qint64 seconds)
{
    const auto t = std::time_t(seconds);
    std::tm out{};
    localtime_r(&t, &out);
    return out.tm_gmtoff;
}

// The moment a local time of whole seconds names: the one that shows it; where it is shown twice,
// the later; where the clocks skip it, read with the offset of before (the smaller).
qint64 laterMoment(QDate day, QTime time)
{
    const qint64 wall = (day.toJulianDay() - 2440588) * 86400 + time.msecsSinceStartOfDay() / 1000;
    const long before = offsetAt(wall - 86400);
    const long after = offsetAt(wall + 86400);
    std::optional<qint64> later;
    for (const long offset : {before, after, offsetAt(wall)})
        if (offsetAt(wall - offset) == offset)
            later = std::max(later.value_or(wall - offset), wall - offset);
    return later ? *later : wall - std::min(before, after);
}

} // namespace

// Zones whose clocks change at midnight, skip a whole day, move by half hours, or sit far from
// UTC: every day of two centuries starts where QDate::startOfDay() says.
TEST_P(CsvLocalTimesTest, dayStartsAndTimesAreThoseOfQDateTime)
{
    CsvImport::LocalTimes times;
    int differing = 0;
    for (QDate day(1900, 1, 1); day < QDate(2100, 1, 1); day = day.addDays(1))
        if (times.dayStart(day) != day.startOfDay().toSecsSinceEpoch() && ++differing < 5)
            ADD_FAILURE() << day.toString(Qt::ISODate).toStdString();
    EXPECT_EQ(differing, 0);
    // Asked again, the remembered day is the same.
    EXPECT_EQ(times.dayStart(QDate(1962, 9, 27)),
              QDate(1962, 9, 27).startOfDay().toSecsSinceEpoch());
    for (int minute = 0; minute < 24 * 60; minute += 7) {
        const QTime time(minute / 60, minute % 60, minute % 60);
        EXPECT_EQ(times.timeOnly(time), QDateTime(QDate(2000, 1, 1), time).toSecsSinceEpoch())
            << time.toString().toStdString();
    }
}

// A date with its time: around midnights, clock changes and the hours between, over two
// centuries.
TEST_P(CsvLocalTimesTest, momentsAreThoseOfQDateTime)
{
    CsvImport::LocalTimes times;
    int differing = 0;
    quint32 seed = 66;
    for (QDate day(1900, 1, 1); day < QDate(2100, 1, 1); day = day.addDays(1 + int(seed % 3))) {
        seed = seed * 1664525u + 1013904223u;
        for (const int second :
             {0, 1, 1800, 3599, 3600, 7199, 7200, 10800, int(seed % 86400), 43200, 86399}) {
            const QTime time = QTime(0, 0).addSecs(second);
            if (times.moment(day, time) != laterMoment(day, time) && ++differing < 5)
                ADD_FAILURE() << day.toString(Qt::ISODate).toStdString() << " "
                              << time.toString().toStdString();
        }
    }
    EXPECT_EQ(differing, 0);
    const QTime withMilliseconds(9, 7, 30, 250);
    EXPECT_EQ(times.moment(QDate(2020, 2, 3), withMilliseconds),
              QDateTime(QDate(2020, 2, 3), withMilliseconds).toSecsSinceEpoch());
}

// An export writes each date and time in local time, its zone's offset learned once per day:
// the same texts as QDateTime's over two centuries, around midnights and clock changes too.
TEST_P(CsvLocalTimesTest, writtenDatesAndTimesAreThoseOfQDateTime)
{
    FieldDefinition date;
    date.type = FieldType::Date;
    FieldDefinition time;
    time.type = FieldType::Time;
    FieldDefinition both;
    both.type = FieldType::DateTime;
    const QLocale locale;
    const SteadyTimeZone zone;
    int differing = 0;
    const qint64 first = -2208988800; // 1900 and 2100 begin, in UTC
    const qint64 last = 4102444800;
    quint32 seed = 20261215;
    for (qint64 s = first; s < last; s += 86400 * 5 + 1800 * (seed % 48)) {
        seed = seed * 1664525u + 1013904223u;
        for (const qint64 moment : {s, s + 3599, s + 86399}) {
            const QDateTime model = QDateTime::fromSecsSinceEpoch(moment);
            const QString text = QString::number(moment);
            const QString day = locale.toString(model, QStringLiteral("d MMMM yyyy"));
            const QString minute = locale.toString(model, QStringLiteral("HH:mm"));
            if ((CsvWriter::valueText(date, text, true) != day ||
                 CsvWriter::valueText(time, text, true) != minute ||
                 CsvWriter::valueText(both, QVariantList{text, text}, true) !=
                     day + QLatin1Char(' ') + minute) &&
                ++differing < 5)
                ADD_FAILURE() << moment << " " << day.toStdString() << " " << minute.toStdString();
        }
    }
    EXPECT_EQ(differing, 0);
}

namespace {

struct OffsetChange {
    qint64 at; // the first second of the new offset
    long before;
    long after;
};

// Every change of the zone's offset between 1900 and 2100, found an hour at a time and then to
// the second.
std::vector<OffsetChange> offsetChanges()
{
    std::vector<OffsetChange> changes;
    const qint64 first = -2208988800;
    const qint64 last = 4102444800;
    long previous = offsetAt(first);
    for (qint64 s = first + 3600; s < last; s += 3600) {
        const long offset = offsetAt(s);
        if (offset == previous)
            continue;
        qint64 low = s - 3600;
        qint64 high = s;
        while (high - low > 1) {
            const qint64 middle = low + (high - low) / 2;
            (offsetAt(middle) == previous ? low : high) = middle;
        }
        changes.push_back({high, previous, offset});
        previous = offset;
    }
    return changes;
}

// What a local wall time (seconds since 1970 as if it were UTC) is stored as near `change`: the
// one moment showing it; in the hour shown twice, the later; in the hour skipped, the wall time
// read with the offset of before the change.
qint64 expectedMoment(qint64 wall, const OffsetChange& change)
{
    std::optional<qint64> later;
    for (const long offset : {change.before, change.after, offsetAt(wall)})
        if (offsetAt(wall - offset) == offset)
            later = std::max(later.value_or(wall - offset), wall - offset);
    return later ? *later : wall - change.before;
}

QDateTime wallTime(qint64 wall)
{
    return QDateTime::fromSecsSinceEpoch(wall, Qt::UTC);
}

} // namespace

// Around every change of the offset in two centuries, every five minutes of the hours changed
// and every three hours of the days around: the import's day-by-day conversion, its reading of a
// cell's bytes and the reading of the cell's text each store the moment the wall time names,
// whatever was converted before (mktime() remembers the offset it last found and so answers the
// hour shown twice after a summer's moment with its first moment).
TEST_P(CsvLocalTimesTest, changedHoursAreStoredAsTheFullReaderStoresThem)
{
    const std::vector<OffsetChange> changes = offsetChanges();
    CsvImport::LocalTimes times;
    CsvImport::StoredCells stored(1);
    int differing = 0;
    int twice = 0;
    int skipped = 0;
    const auto check = [&](qint64 wall, const OffsetChange& change) {
        const QDateTime shown = wallTime(wall);
        const qint64 expected = expectedMoment(wall, change);
        const bool unique = offsetAt(wall - change.before) != change.before ||
                            offsetAt(wall - change.after) != change.after ||
                            change.before == change.after;
        twice += unique ? 0 : 1;
        skipped += expected + offsetAt(expected) != wall ? 1 : 0;
        // A summer's moment converted last, as a file of other days would have it.
        (void)QDateTime(QDate(1990, 7, 1), QTime(12, 0)).toSecsSinceEpoch();
        const QString text = shown.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        const QByteArray cell = text.toUtf8();
        const qint64 moment = times.moment(shown.date(), shown.time());
        const QString fast = QString::fromUtf8(
            stored.value(FieldType::DateTime, 0, QByteArrayView(cell)).toByteArray());
        const QVariantList full = CsvImport::storedValue(FieldType::DateTime, text).toList();
        const QString expectedPair = QStringLiteral("%1,%1").arg(expected);
        const bool sameAsQt = !unique || expected + offsetAt(expected) != wall ||
                              QDateTime(shown.date(), shown.time()).toSecsSinceEpoch() == expected;
        if ((moment != expected || fast != expectedPair ||
             full.value(0).toString() + QLatin1Char(',') + full.value(1).toString() !=
                 expectedPair ||
             !sameAsQt) &&
            ++differing < 5)
            ADD_FAILURE() << text.toStdString() << ": " << moment << " " << fast.toStdString()
                          << " expected " << expected;
    };
    for (const OffsetChange& change : changes) {
        const qint64 lowWall = change.at + std::min(change.before, change.after);
        const qint64 highWall = change.at + std::max(change.before, change.after);
        for (qint64 wall = lowWall - 3600; wall <= highWall + 3600; wall += 300)
            check(wall, change);
        const qint64 dayBefore = (lowWall / 86400 - 1) * 86400;
        for (qint64 wall = dayBefore; wall < dayBefore + 3 * 86400; wall += 3 * 3600 + 1)
            check(wall, change);
    }
    EXPECT_EQ(differing, 0);
    if (changes.size() > 100) {
        EXPECT_GT(twice, 0);
        EXPECT_GT(skipped, 0);
    }
}

// A file the program exported around a change of the offset comes back as it was written: each
// text stored as the moment it names, which is written as the same text again, and a moment not
// in the hour shown twice (or its later showing) stored as itself.
TEST_P(CsvLocalTimesTest, exportedChangedHoursComeBackAsTheyWere)
{
    FieldDefinition both;
    both.type = FieldType::DateTime;
    CsvImport::StoredCells stored(1);
    int differing = 0;
    for (const OffsetChange& change : offsetChanges()) {
        if (change.at < 0) // the files this program wrote
            continue;
        for (qint64 moment = change.at - 3 * 3600; moment < change.at + 3 * 3600; moment += 600) {
            const QString text = CsvWriter::valueText(
                both, QVariantList{QString::number(moment), QString::number(moment)}, true);
            const QByteArray cell = text.toUtf8();
            const QString pair = QString::fromUtf8(
                stored.value(FieldType::DateTime, 0, QByteArrayView(cell)).toByteArray());
            const qint64 back = pair.section(QLatin1Char(','), 0, 0).toLongLong();
            const qint64 wall = moment + offsetAt(moment);
            // The earlier showing of an hour shown twice comes back as the later one.
            const bool earlierOfTwo = change.before > change.after && moment < change.at &&
                                      moment >= change.at - (change.before - change.after);
            const qint64 expected = earlierOfTwo ? wall - change.after : moment;
            const QString again = CsvWriter::valueText(
                both, QVariantList{QString::number(back), QString::number(back)}, true);
            if ((back != expected || pair != QStringLiteral("%1,%1").arg(expected) ||
                 again != text) &&
                ++differing < 5)
                ADD_FAILURE() << moment << " " << text.toStdString() << " came back as "
                              << pair.toStdString();
        }
    }
    EXPECT_EQ(differing, 0);
}

INSTANTIATE_TEST_SUITE_P(Zones, CsvLocalTimesTest,
                         ::testing::Values("UTC", "Europe/Zurich", "Europe/Berlin",
                                           "America/New_York", "America/Sao_Paulo", "Pacific/Apia",
                                           "Asia/Tehran", "Australia/Lord_Howe", "America/St_Johns",
                                           "Pacific/Kiritimati", "EST5EDT,M3.2.0/0,M11.1.0/0"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name;
                             for (const char* c = info.param; *c && *c != ','; ++c)
                                 name += std::isalnum(uchar(*c)) ? *c : '_';
                             return name;
                         });
