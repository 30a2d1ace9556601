/*
 * Tests the FTP listing parser at two levels: parseFtpListLine on single lines of the Unix, EPLF,
 * MS-DOS and VMS forms, and FtpSession::parseList on whole listings. It also tests the entry-name
 * checks and RemoteDirEntry's map round trip. Unix lines that show a time have no year, so their
 * result depends on the current day; those tests pin Clock through setOverride and clear it in
 * TearDown. Each parameterised case is named by its name field. A seeded random test feeds
 * stitched-together fragments through an exact-size buffer to check that reported name bounds stay
 * inside the line.
 */
#include "FtpListParser.h"
#include "FtpSession.h"
#include "NamedCases.h"

#include "Clock.h"
#include "QtPrinters.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <memory>

namespace {

// One listing line and what parseFtpListLine should report for it; a rejected case leaves the
// remaining fields unused, because the test returns early.
struct LineCase {
    const char* name;
    QByteArray line; // through its line feed
    bool accepted;
    // Expected bytes at nameStart/nameLength. Most forms run the name through the line feed, but a
    // link stops before " -> " and a VMS name stops before its ".DIR;1" or ";1".
    QByteArray entryName;
    // Compared with entry.type; the cases give folders 4, plain files 8 and links 10.
    int type;
    QDateTime date; // invalid: none
};

// Hour and minute default to midnight, which is what year-form lines without a time expect.
QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC);
}

class ListLineTest : public ::testing::TestWithParam<LineCase> {
protected:
    // Lines that show a time instead of a year are read against this day.
    void SetUp() override
    {
        // Pinned to 2024-06-15 09:00 UTC, so "Mar 14 12:30" reads as 2024, while "Dec 30 10:00",
        // which lies after today, reads as 2023.
        Clock::setOverride([] { return utc(2024, 6, 15, 9).toSecsSinceEpoch(); });
    }
    void TearDown() override { Clock::setOverride(nullptr); }
};

TEST_P(ListLineTest, findsTheNameTypeAndDateOfEachForm)
{
    const LineCase& c = GetParam();
    FtpListLine entry;
    // ASSERT stops the test before nameStart/nameLength of an unfilled entry are read.
    ASSERT_EQ(parseFtpListLine(c.line.constData(), c.line.size(), entry), c.accepted);
    if (!c.accepted)
        return;
    // The name is given as an offset and length into the line itself, so it is compared as raw
    // bytes.
    EXPECT_EQ(c.line.mid(entry.nameStart, entry.nameLength), c.entryName);
    EXPECT_EQ(entry.type, c.type);
    // An impossible date such as Feb 31 is expected as an invalid QDateTime, while the entry
    // itself is still accepted.
    EXPECT_EQ(entry.date, c.date);
}

// Default-constructed and therefore invalid; used as the date of rejected lines and impossible
// dates.
const QDateTime none;

// The year of a line that shows a time, by the day it is read.
struct YearCase {
    const char* name;
    QDate today;
    QByteArray line;
    int year;
};

class ListYearTest : public ::testing::TestWithParam<YearCase> {
protected:
    void TearDown() override { Clock::setOverride(nullptr); }
};

TEST_P(ListYearTest, aDateWithoutYearIsTheOneNearestToday)
{
    const YearCase& c = GetParam();
    // Each case brings its own day, so the override is installed here rather than in SetUp.
    const double now = QDateTime(c.today, QTime(9, 0), Qt::UTC).toSecsSinceEpoch();
    Clock::setOverride([now] { return now; });
    // The month and day are wrapped in a full Unix line with a fixed time, so only the date part
    // varies between cases.
    const QByteArray line = "-rw-r--r-- 1 o g 5 " + c.line + " 06:28 f\n";
    FtpListLine entry;
    ASSERT_TRUE(parseFtpListLine(line.constData(), line.size(), entry));
    EXPECT_EQ(entry.date.date().year(), c.year);
}

// The nearest year wins. From 2026-12-13, "Mar 1" is 78 days ahead in 2027 but 287 days back in
// 2026, so the year is 2027. From 2026-06-15, "Dec 30" is 167 days back in 2025 against 198 ahead,
// so the year is 2025.
INSTANTIATE_TEST_SUITE_P(
    AcrossNewYear, ListYearTest,
    ::testing::Values(YearCase{"decemberReadsJanuaryAsComing", QDate(2026, 12, 13), "Jan 12", 2027},
                      YearCase{"decemberReadsYesterday", QDate(2026, 12, 13), "Dec 12", 2026},
                      YearCase{"decemberReadsTomorrow", QDate(2026, 12, 13), "Dec 14", 2026},
                      YearCase{"decemberReadsSummer", QDate(2026, 12, 13), "Jul 2", 2026},
                      YearCase{"decemberReadsMarchAsComing", QDate(2026, 12, 13), "Mar 1", 2027},
                      YearCase{"newYearsDayReadsLastWeek", QDate(2027, 1, 1), "Dec 24", 2026},
                      YearCase{"newYearsDayReadsToday", QDate(2027, 1, 1), "Jan 1", 2027},
                      YearCase{"januaryReadsAutumn", QDate(2027, 1, 5), "Oct 20", 2026},
                      YearCase{"juneReadsDecemberAsLast", QDate(2026, 6, 15), "Dec 30", 2025},
                      YearCase{"juneReadsJuly", QDate(2026, 6, 15), "Jul 20", 2026},
                      YearCase{"leapDayOfTheComingYear", QDate(2027, 12, 20), "Feb 29", 2028}),
    [](const auto& info) { return std::string(info.param.name); });

// Two blanks before a name leave the second blank in the name. A three-digit time field, a missing
// AM/PM, a missing name or an EPLF line without its tab is rejected.
INSTANTIATE_TEST_SUITE_P(
    Forms, ListLineTest,
    ::testing::Values(
        // Unix ls -l
        LineCase{"unixFolder",
                 "drwxr-xr-x   2 owner    group        4096 Mar 14 12:30 Recipes.cardexo\n", true,
                 "Recipes.cardexo\n", 4, utc(2024, 3, 14, 12, 30)},
        LineCase{"unixTwoBlanksBeforeName", "drwxr-xr-x 2 owner group 4096 Mar 14 12:30  spaced\n",
                 true, " spaced\n", 4, utc(2024, 3, 14, 12, 30)},
        LineCase{"unixYearInsteadOfTime",
                 "-rw-r--r--   1 owner    group         123 Mar 14  2019 database.db\n", true,
                 "database.db\n", 8, utc(2019, 3, 14)},
        LineCase{"unixWithoutGroup", "-rw-r--r--   1 owner 123 Mar 14 12:30 database.db\n", true,
                 "database.db\n", 8, utc(2024, 3, 14, 12, 30)},
        LineCase{"unixOneDigitHour", "-rw-r--r-- 1 owner group 5 jan 2 9:05 a\n", true, "a\n", 8,
                 utc(2024, 1, 2, 9, 5)},
        LineCase{"unixUpperCaseMonthAndBlanksInName",
                 "-rw-r--r-- 1 o g 5 MAR 14 12:30 My Recipes.cardexo\n", true,
                 "My Recipes.cardexo\n", 8, utc(2024, 3, 14, 12, 30)},
        LineCase{"unixTimeAheadOfTodayIsLastYear", "-rw-r--r-- 1 o g 5 Dec 30 10:00 old\n", true,
                 "old\n", 8, utc(2023, 12, 30, 10, 0)},
        LineCase{"unixLinkLosesItsTarget",
                 "lrwxrwxrwx 1 o g 7 Mar 14 12:30 Current -> Recipes.cardexo\n", true, "Current",
                 10, utc(2024, 3, 14, 12, 30)},
        LineCase{"unixFolderFieldStandsForLinksAndOwner",
                 "drwxrwxr-x               folder        2 May 10  1996 network\n", true,
                 "network\n", 4, utc(1996, 5, 10)},
        LineCase{"unixImpossibleDateKeepsTheEntry", "-rw-r--r-- 1 o g 5 Feb 31  2019 odd\n", true,
                 "odd\n", 8, none},
        LineCase{"unixShortTimeFieldRejected",
                 "-rw-r--r-- 1 o g 5 Mar 14 123 name\n",
                 false,
                 {},
                 0,
                 none},
        LineCase{
            "unixWithoutMonthRejected", "-rw-r--r-- 1 o g 5 6 7 8 9 name\n", false, {}, 0, none},
        LineCase{
            "unixNameMissingRejected", "-rw-r--r-- 1 o g 5 Mar 14 12:30\n", false, {}, 0, none},
        LineCase{"totalLineRejected", "total 12\n", false, {}, 0, none},
        LineCase{"tooShortRejected", "d", false, {}, 0, none},
        LineCase{"blankLineRejected", "\n", false, {}, 0, none},
        // EPLF
        LineCase{"eplfFolder", "+i8388621.29609,m824255902,/,\tdev\n", true, "dev\n", 4,
                 QDateTime::fromSecsSinceEpoch(824255902, Qt::UTC)},
        LineCase{"eplfFile", "+i8388621.44468,m839956783,r,s10376,\tRFCEPLF\n", true, "RFCEPLF\n",
                 8, QDateTime::fromSecsSinceEpoch(839956783, Qt::UTC)},
        LineCase{
            "eplfWithoutTabRejected", "+i8388621.29609,m824255902,/, dev\n", false, {}, 0, none},
        // MS-DOS
        LineCase{"dosFolder", "04-27-00  09:09PM       <DIR>          licensed\n", true,
                 "licensed\n", 4, utc(2000, 4, 27, 21, 9)},
        LineCase{"dosFile", "07-18-1999  12:16AM                 1234 read me.htm\n", true,
                 "read me.htm\n", 8, utc(1999, 7, 18, 0, 16)},
        LineCase{"dosWithoutAmPmRejected",
                 "04-27-00  21:09       <DIR>          licensed\n",
                 false,
                 {},
                 0,
                 none},
        LineCase{"dosMonthNotANumberRejected",
                 "0x-27-00  09:09PM       <DIR>          licensed\n",
                 false,
                 {},
                 0,
                 none},
        LineCase{"dosWithoutMinutesRejected",
                 "04-27-00  09:PM       <DIR>          licensed\n",
                 false,
                 {},
                 0,
                 none},
        LineCase{"dosWithoutNameRejected", "04-27-00  09:09PM       <DIR>\n", false, {}, 0, none},
        // VMS and MultiNet
        LineCase{"vmsFolder", "CORE.DIR;1      1  8-SEP-1996 16:09 [SYSTEM] (RWE,RWE,RE,RE)\n",
                 true, "CORE", 4, utc(1996, 9, 8, 16, 9)},
        LineCase{"vmsFile", "00README.TXT;1      2 30-DEC-1996 17:44 [SYSTEM] (RWED,RWED,RE,RE)\n",
                 true, "00README.TXT", 8, utc(1996, 12, 30, 17, 44)},
        LineCase{"vmsWithoutDateRejected", "CORE.DIR;1      1  yesterday\n", false, {}, 0, none},
        LineCase{
            "vmsBadMonthRejected", "CORE.DIR;1 1 8-XYZ-1996 16:09 [SYSTEM]\n", false, {}, 0, none},
        // Anything else
        LineCase{"unknownFormRejected", "Some server text\n", false, {}, 0, none}),
    [](const auto& info) { return std::string(info.param.name); });

// A failed parse (nullopt) gives an empty list here too, so tests that must tell failure from an
// empty listing check has_value themselves.
QStringList namesOf(const std::optional<QList<RemoteDirEntry>>& entries)
{
    QStringList names;
    if (entries)
        for (const RemoteDirEntry& entry : *entries)
            names << entry.name;
    return names;
}

TEST(ParseList, skipsTheHeaderAndLinesThatAreNoEntries)
{
    const QByteArray listing = "total 2\n"
                               "drwxr-xr-x 2 o g 4096 Mar 14 12:30 Recipes.cardexo\n"
                               "garbage that is no entry\n"
                               "-rw-r--r-- 1 o g 5 Mar 14 2020\n"
                               "-rw-r--r-- 1 o g 5 Mar 14  2020 database.db\n";
    // The "Mar 14 2020" line without a name is dropped, and the header and garbage lines are
    // skipped.
    const auto entries = FtpSession::parseList(listing);
    // A line without a name gives no entry, never the name of the line before it.
    EXPECT_EQ(namesOf(entries), QStringList({"Recipes.cardexo", "database.db"}));
    EXPECT_EQ(entries->at(0).type, RemoteDirEntry::Folder);
    EXPECT_EQ(entries->at(1).type, RemoteDirEntry::RegularFile);
    // The year form shows no time, so the entry gets midnight UTC.
    EXPECT_EQ(entries->at(1).date, QDateTime(QDate(2020, 3, 14), QTime(0, 0), Qt::UTC));
}

// A copy on the device is proven by the sizes its listing gives, in every form servers send.
TEST(ParseList, givesEachFileItsSize)
{
    // Sizes come from a value above 32 bits, an owner-only line, a numeric owner and group with a
    // blank in the name, EPLF's s field and the MS-DOS size column.
    const QByteArray listing = "total 6\n"
                               "-rw-r--r-- 1 owner group 12345678901 Mar 14 12:30 big.db\n"
                               "-rw-r--r-- 1 owner 7 Mar 14 2020 nogroup\n"
                               "-rw-r--r-- 1 1000 1000 42 Mar 14 12:30 numeric group\n"
                               "+i8388621.29609,m824255902,r,s612,\tplain\n"
                               "04-27-00  09:09PM                 1234 msdos.txt\n"
                               "04-27-00  09:09PM       <DIR>          folder\n";
    const auto entries = FtpSession::parseList(listing);
    ASSERT_EQ(namesOf(entries),
              QStringList({"big.db", "nogroup", "numeric group", "plain", "msdos.txt", "folder"}));
    // A <DIR> entry has no size and gets -1.
    const QList<qint64> sizes{12345678901LL, 7, 42, 612, 1234, -1};
    for (qsizetype i = 0; i < sizes.size(); ++i)
        EXPECT_EQ(entries->at(i).size, sizes.at(i)) << entries->at(i).name.toStdString();
}

TEST(ParseList, edgeListings)
{
    struct Case {
        const char* name;
        std::optional<QByteArray> listing;
        std::optional<QStringList> names;
    };
    // A missing listing and a listing whose last line lacks its line feed both give nullopt. A
    // lone "total 0" without a line feed gives an empty list, and trailing blank lines are
    // dropped.
    const Case cases[] = {
        {"noListing", std::nullopt, std::nullopt},
        {"empty", QByteArray(), QStringList()},
        {"headerOnly", QByteArray("total 0\n"), QStringList()},
        {"firstLineIsAnEntry",
         QByteArray("drwxr-xr-x 2 o g 4096 Mar 14 12:30 Books.cardexo\n"
                    "drwxr-xr-x 2 o g 4096 Mar 14 12:30 Recipes.cardexo\n"),
         QStringList({"Books.cardexo", "Recipes.cardexo"})},
        {"oneEntryWithoutHeader", QByteArray("-rw-r--r-- 1 o g 5 Mar 14 12:30 database.db\n"),
         QStringList({"database.db"})},
        {"companionHeaderThenEntries",
         QByteArray("total 2\ndrwxr-xr-x 2 o g 4096 Mar 14 12:30 Books.cardexo\n"
                    "drwxr-xr-x 2 o g 4096 Mar 14 12:30 Templates\n"),
         QStringList({"Books.cardexo", "Templates"})},
        {"noLineFeedAtAll", QByteArray("total 0"), QStringList()},
        {"missingFinalLineFeed",
         QByteArray("total 1\ndrwxr-xr-x 2 o g 4096 Mar 14 12:30 a\n-rw-r--r-- 1 o g 5 Mar 14 "
                    "12:30 cut"),
         std::nullopt},
        {"trailingLineFeedsRemoved", QByteArray("total 1\n+m1,r,\tname\n\n"),
         QStringList({"name"})},
    };
    for (const Case& c : cases) {
        const auto entries = FtpSession::parseList(c.listing);
        // ASSERT here means *c.names is only dereferenced when a value was expected.
        ASSERT_EQ(entries.has_value(), c.names.has_value()) << c.name;
        if (entries) {
            EXPECT_EQ(namesOf(entries), *c.names) << c.name;
        }
    }
}

TEST(ParseList, entriesWithoutADateGetTheStartOf1970)
{
    // An EPLF line carrying only the folder fact and no m field, so no date is known.
    const auto entries = FtpSession::parseList(QByteArray("total 1\n+/,\tfolder\n"));
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 1);
    EXPECT_EQ(entries->first().type, RemoteDirEntry::Folder);
    // A dateless entry gets noDate(), which the next check shows is second 0 of the epoch rather
    // than an invalid QDateTime.
    EXPECT_EQ(entries->first().date, RemoteDirEntry::noDate());
    EXPECT_EQ(entries->first().date.toSecsSinceEpoch(), 0);
}

TEST(ParseList, namesComeAsSentAndOverLongOnesAreSkipped)
{
    const QByteArray prefix = "-rw-r--r-- 1 o g 5 Mar 14 12:30 ";
    // The header count is not checked against the number of entries.
    QByteArray listing = "total 6\n";
    // Names pass through unchanged, even path-like ones or one holding a NUL. A 2047-byte name is
    // kept but a 2048-byte one is skipped, and multi-byte UTF-8 is decoded as UTF-8.
    for (const QByteArray& name : {QByteArray("../../outside"), QByteArray("a/b"), QByteArray("."),
                                   QByteArray("nul\0byte", 8), QByteArray(2047, 'k'),
                                   QByteArray(2048, 'x'), QByteArray("Caf\xc3\xa9.cardexo")})
        listing += prefix + name + '\n';
    const QStringList names = namesOf(FtpSession::parseList(listing));
    EXPECT_EQ(names, QStringList({"../../outside", "a/b", ".", QString::fromUtf8("nul\0byte", 8),
                                  QString(2047, QLatin1Char('k')),
                                  QString::fromUtf8("Caf\xc3\xa9.cardexo")}));
}

// Since parseList returns path-like names as sent, joining them to a local folder is checked here:
// empty, ".", "..", any slash or a NUL are refused, while "..hidden" is accepted.
TEST(EntryNames, onlyPlainNamesMayBeJoinedToALocalFolder)
{
    struct Case {
        QString name;
        bool safe;
    };
    const Case cases[] = {{"Recipes.cardexo", true},
                          {"database.db", true},
                          {"..hidden", true},
                          {"", false},
                          {".", false},
                          {"..", false},
                          {"a/b", false},
                          {"/etc", false},
                          {QString::fromUtf8("nul\0", 4), false}};
    for (const Case& c : cases) {
        EXPECT_EQ(isSafeEntryName(c.name), c.safe) << c.name.toStdString();
        // localPathForEntry gives nullopt exactly where isSafeEntryName refuses the name. A folder
        // that ends in a slash is not given a second one, and one without gets a slash added.
        const auto path = localPathForEntry(QStringLiteral("/tmp/backup/"), c.name);
        EXPECT_EQ(path.has_value(), c.safe);
        if (path) {
            EXPECT_EQ(*path, QStringLiteral("/tmp/backup/") + c.name);
        }
    }
    EXPECT_EQ(localPathForEntry(QStringLiteral("/tmp/x"), QStringLiteral("y")), "/tmp/x/y");
}

TEST(RemoteDirEntryMap, convertsToAndFromItsDictionary)
{
    const RemoteDirEntry entry{QStringLiteral("images"), RemoteDirEntry::Folder,
                               QDateTime(QDate(2023, 5, 6), QTime(7, 8), Qt::UTC)};
    // The type is stored as its integer, 4 for Folder.
    const QVariantMap map = entry.toMap();
    EXPECT_EQ(map.value("name").toString(), "images");
    EXPECT_EQ(map.value("type").toInt(), 4);
    EXPECT_EQ(RemoteDirEntry::fromMap(map), entry);
    // A map holding only a name falls back to noDate() for its date.
    EXPECT_EQ(RemoteDirEntry::fromMap({{"name", "x"}}).date, RemoteDirEntry::noDate());
}

} // namespace

namespace {

TEST(ListLineRobustness, linesMadeOfListingPiecesNeverLeadOutsideTheLine)
{
    // Pieces of every form, put together at random: names always lie within their line.
    const QByteArray pieces[] = {"-rw-r--r--",
                                 "drwx",
                                 "l",
                                 "+",
                                 "m824255902",
                                 ",",
                                 "/",
                                 "\t",
                                 " ",
                                 "  ",
                                 "-",
                                 "--",
                                 ":",
                                 ";",
                                 ";1",
                                 ".DIR",
                                 "<DIR>",
                                 "AM",
                                 "PM",
                                 "M",
                                 "Mar",
                                 "SEP",
                                 "12",
                                 "1996",
                                 "04",
                                 "9",
                                 " -> ",
                                 "x",
                                 "\r",
                                 "\n",
                                 QByteArray(1, '\0'),
                                 "folder",
                                 "[",
                                 "total"};
    // A fixed seed makes any failing line recur on every run.
    QRandomGenerator random(20240615);
    for (int round = 0; round < 20000; ++round) {
        QByteArray line;
        // Between 1 and 15 pieces, as the upper bound is exclusive.
        const int count = int(random.bounded(1, 16));
        for (int i = 0; i < count; ++i)
            line += pieces[random.bounded(int(std::size(pieces)))];
        // Half the lines lack a final line feed, so the parser must stop at the given size rather
        // than at a terminator.
        if (random.bounded(2) == 0)
            line += '\n';
        // An exact-size copy, so that a read past the end shows under a sanitizer.
        std::unique_ptr<char[]> exact(new char[size_t(line.size())]);
        std::memcpy(exact.get(), line.constData(), size_t(line.size()));
        FtpListLine entry;
        // Rejected lines are not checked further; they only must not read outside the buffer,
        // which the sanitizer watches.
        if (parseFtpListLine(exact.get(), line.size(), entry)) {
            EXPECT_GE(entry.nameStart, 0) << line.toStdString();
            EXPECT_GE(entry.nameLength, 0) << line.toStdString();
            // Equality is allowed: a name may run up to the last byte of the line.
            EXPECT_LE(entry.nameStart + entry.nameLength, line.size()) << line.toStdString();
        }
    }
}

} // namespace
