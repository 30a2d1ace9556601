// An import converts each date and time it stores from local time; most without QDateTime.
#include "CsvImport.h"

#include <QDate>
#include <QDateTime>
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
