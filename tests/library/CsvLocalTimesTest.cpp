// An import converts each date and time it stores from local time; most without QDateTime.
#include "CsvImport.h"
#include "CsvWriter.h"
#include "FieldDisplayText.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>

#include <gtest/gtest.h>

#include <cctype>
#include <ctime>
#include <string>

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

// A date with its time: around midnights, clock changes and the hours between, as QDateTime
// has it, over two centuries.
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
            if (times.moment(day, time) != QDateTime(day, time).toSecsSinceEpoch() &&
                ++differing < 5)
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

INSTANTIATE_TEST_SUITE_P(Zones, CsvLocalTimesTest,
                         ::testing::Values("UTC", "Europe/Zurich", "America/Sao_Paulo",
                                           "Pacific/Apia", "Asia/Tehran", "Australia/Lord_Howe",
                                           "America/St_Johns", "Pacific/Kiritimati",
                                           "EST5EDT,M3.2.0/0,M11.1.0/0"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name;
                             for (const char* c = info.param; *c && *c != ','; ++c)
                                 name += std::isalnum(uchar(*c)) ? *c : '_';
                             return name;
                         });
