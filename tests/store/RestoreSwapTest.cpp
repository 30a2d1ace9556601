// A restored set takes the place of a whole folder, cut short after every file operation in
// turn: after the next start's recovery the folder holds the whole old set or the whole new one,
// and the next restore ends with the new one and nothing left beside it.
#include "RestoreSwap.h"
#include "CopyJournal.h"
#include "CopyProof.h"
#include "FaultPoint.h"
#include "LeftoverCopies.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {

// A bundle whose database holds `mark`, with `pictures` picture files.
void makeMarkedSqliteBundle(const QString& folder, const QString& name, const QByteArray& mark,
                            int pictures)
{
    const QString bundle = QDir(folder).filePath(name + QStringLiteral(".cardexo"));
    ASSERT_TRUE(QDir().mkpath(bundle + QStringLiteral("/images")));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(bundle + QStringLiteral("/database.db")), &db),
              SQLITE_OK);
    const QByteArray sql = "CREATE TABLE mark(v TEXT); INSERT INTO mark VALUES('" + mark + "');";
    ASSERT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    for (int p = 1; p <= pictures; ++p) {
        QFile picture(bundle + QStringLiteral("/images/%1").arg(p));
        ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
        picture.write(QByteArray(1000 * p, char('a' + p)) + mark);
    }
}

QByteArray sqliteMarkOf(const QString& database)
{
    sqlite3* db = nullptr;
    QByteArray mark;
    if (sqlite3_open_v2(QFile::encodeName(database), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT v FROM mark", -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            mark = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return mark;
}

// Each bundle of `folder` with its database's mark and its pictures' total size.
QMap<QString, QString> bundleSetOf(const QString& folder)
{
    QMap<QString, QString> set;
    for (const QString& bundle : QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        const QString path = QDir(folder).filePath(bundle);
        qint64 pictures = 0;
        for (const QFileInfo& file :
             QDir(path + QStringLiteral("/images")).entryInfoList(QDir::Files))
            pictures += file.size();
        set.insert(bundle, QString::fromUtf8(sqliteMarkOf(path + QStringLiteral("/database.db"))) +
                               QStringLiteral(" / %1").arg(pictures));
    }
    return set;
}

class RestoreSwapTest : public ::testing::Test {
protected:
    void TearDown() override { FaultPoint::disarm(); }

    // A fresh case in its own folder: the library holds Books and Notes, the backup Books and
    // Films.
    void fresh(const QString& name)
    {
        root = temp.filePath(name);
        live = root + QStringLiteral("/Databases");
        backup = root + QStringLiteral("/Backups/Mac/100");
        rescue = root + QStringLiteral("/Backups/Mac");
        journal = std::make_unique<CopyJournal>(root + QStringLiteral("/journal"));
        makeMarkedSqliteBundle(live, QStringLiteral("Books"), "old Books", 2);
        makeMarkedSqliteBundle(live, QStringLiteral("Notes"), "old Notes", 1);
        makeMarkedSqliteBundle(backup, QStringLiteral("Books"), "new Books", 3);
        makeMarkedSqliteBundle(backup, QStringLiteral("Films"), "new Films", 0);
        oldSet = bundleSetOf(live);
        newSet = bundleSetOf(backup);
    }

    RestoreSwap::Result restore()
    {
        RestoreSwap::Request request;
        request.source = backup;
        request.entries = QDir(backup).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        request.live = live;
        request.rescueParent = rescue;
        return RestoreSwap::run(request, *journal);
    }

    void nextStart() { RestoreSwap::recover({live}, rescue, *journal); }

    bool nothingBeside() const
    {
        return !QFileInfo::exists(live + QStringLiteral("_temp")) &&
               !QFileInfo::exists(live + QStringLiteral(".replaced")) &&
               journal->pending().isEmpty();
    }

    QTemporaryDir temp;
    QString root, live, backup, rescue;
    std::unique_ptr<CopyJournal> journal;
    QMap<QString, QString> oldSet, newSet;
};

TEST_F(RestoreSwapTest, aWholeRestoreReplacesTheSetAndLeavesNothingBeside)
{
    fresh(QStringLiteral("whole"));
    EXPECT_EQ(restore(), RestoreSwap::Result::Restored);
    EXPECT_EQ(bundleSetOf(live), newSet);
    EXPECT_TRUE(QFileInfo(live + QStringLiteral("/Films.cardexo/images")).isDir());
    EXPECT_TRUE(nothingBeside());
}

TEST_F(RestoreSwapTest, aRestoreCutShortAfterAnyFileOperationLeavesOneWholeSet)
{
    fresh(QStringLiteral("count"));
    FaultPoint::arm(0);
    ASSERT_EQ(restore(), RestoreSwap::Result::Restored);
    const int points = FaultPoint::steps();
    FaultPoint::disarm();
    ASSERT_GT(points, 10);
    int old = 0;
    int restored = 0;
    for (int n = 1; n <= points; ++n) {
        SCOPED_TRACE(n);
        fresh(QStringLiteral("point%1").arg(n));
        FaultPoint::arm(n, FaultPoint::Mode::Freeze);
        restore();
        FaultPoint::disarm();
        nextStart();
        const QMap<QString, QString> standing = bundleSetOf(live);
        EXPECT_TRUE(standing == oldSet || standing == newSet)
            << standing.keys().join(u',').toStdString();
        (standing == oldSet ? old : restored)++;
        EXPECT_TRUE(nothingBeside());
        EXPECT_EQ(restore(), RestoreSwap::Result::Restored);
        EXPECT_EQ(bundleSetOf(live), newSet);
        EXPECT_TRUE(nothingBeside());
    }
    // Both ends are met: early cuts keep the old set, late ones finish the new one.
    EXPECT_GT(old, 0);
    EXPECT_GT(restored, 0);
    RecordProperty("interruption_points", points);
}

TEST_F(RestoreSwapTest, aSetAsideFolderNoRecordExplainsIsKeptAmongTheBackups)
{
    fresh(QStringLiteral("stray"));
    // A restore of an earlier version cut short: the person's own set waits aside.
    ASSERT_TRUE(QDir().rename(live, live + QStringLiteral(".replaced")));
    makeMarkedSqliteBundle(live, QStringLiteral("Half"), "half", 0);
    EXPECT_EQ(restore(), RestoreSwap::Result::Restored);
    EXPECT_EQ(bundleSetOf(live), newSet);
    QStringList kept = QDir(rescue).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(kept.size(), 2); // the backup restored and the rescued set
    kept.removeAll(QStringLiteral("100"));
    EXPECT_EQ(bundleSetOf(rescue + QLatin1Char('/') + kept.first()), oldSet);
}

TEST_F(RestoreSwapTest, atStartASetAsideFolderWithoutItsLiveOneGetsItsNameBack)
{
    fresh(QStringLiteral("aside"));
    ASSERT_TRUE(QDir().rename(live, live + QStringLiteral(".replaced")));
    nextStart();
    EXPECT_EQ(bundleSetOf(live), oldSet);
    EXPECT_TRUE(nothingBeside());
}

// --- the one rule for copies left under a staged name

struct Leftover {
    const char* name;
    const char* entry;  // what is left in the folder
    bool recorded;      // a record of the copy is left
    bool whole;         // the copy holds all its record says
    bool liveThere;     // the final name is taken
    const char* expect; // "renamed" or "removed"
};

void PrintTo(const Leftover& c, std::ostream* out)
{
    *out << c.name;
}

class LeftoverCopiesTest : public ::testing::TestWithParam<Leftover> {};

TEST_P(LeftoverCopiesTest, aStagedCopyTakesItsNameOnlyWhenProvenWhole)
{
    const Leftover& c = GetParam();
    QTemporaryDir temp;
    const QString folder = temp.filePath(QStringLiteral("Databases"));
    const CopyJournal journal(temp.filePath(QStringLiteral("journal")));
    makeMarkedSqliteBundle(temp.path(), QStringLiteral("Source"), "copy", 3);
    const QString source = temp.filePath(QStringLiteral("Source.cardexo"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString staged = QDir(folder).filePath(QString::fromLatin1(c.entry));
    ASSERT_TRUE(QDir().rename(source, staged));
    if (c.recorded) {
        CopyRecord record;
        record.kind = CopyKind::DeviceCopyDown;
        record.name = QStringLiteral("X.cardexo");
        record.to = QDir(folder).filePath(QStringLiteral("X.cardexo"));
        record.staging = staged;
        record.files = RestoreSwap::filesOfEntries(folder, {QString::fromLatin1(c.entry)});
        for (CopyFile& file : record.files)
            file.path = file.path.mid(file.path.indexOf(u'/') + 1);
        ASSERT_TRUE(journal.begin(record));
        journal.release(record.id); // its run was cut short
    }
    if (!c.whole) {
        ASSERT_TRUE(QFile::resize(staged + QStringLiteral("/images/2"), 10));
    }
    if (c.liveThere)
        makeMarkedSqliteBundle(folder, QStringLiteral("X"), "live", 0);

    LeftoverCopies::settle(folder, QString::fromLatin1(c.entry), journal);
    EXPECT_FALSE(QFileInfo::exists(staged));
    const QString x = QDir(folder).filePath(QStringLiteral("X.cardexo/database.db"));
    if (QLatin1String(c.expect) == QLatin1String("renamed"))
        EXPECT_EQ(sqliteMarkOf(x), "copy");
    else
        EXPECT_EQ(sqliteMarkOf(x), c.liveThere ? QByteArray("live") : QByteArray());
    if (QByteArray(c.entry).endsWith("_temp")) {
        EXPECT_TRUE(journal.pending().isEmpty());
    }
}

// SQLite's quick check says ok of an empty file: a database left empty beside a whole copy no
// record explains is no sound one, and the copy is kept where the backups list shows it.
TEST(LeftoverCopies, aWholeCopyBesideAnEmptyDatabaseIsKeptAside)
{
    QTemporaryDir temp;
    const QString folder = temp.filePath(QStringLiteral("Databases"));
    ASSERT_TRUE(QDir().mkpath(folder));
    makeMarkedSqliteBundle(folder, QStringLiteral("X"), "copy", 1);
    ASSERT_TRUE(QDir(folder).rename(QStringLiteral("X.cardexo"), QStringLiteral("X.cardexo_temp")));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/X.cardexo/images")));
    QFile empty(folder + QStringLiteral("/X.cardexo/database.db"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    EXPECT_FALSE(CopyProof::databaseIsSound(empty.fileName()));

    QString keptAt;
    EXPECT_EQ(LeftoverCopies::settle(folder, QStringLiteral("X.cardexo_temp"),
                                     CopyJournal(temp.filePath(QStringLiteral("journal"))),
                                     temp.filePath(QStringLiteral("Backups")), &keptAt),
              LeftoverCopies::Outcome::KeptAside);
    EXPECT_EQ(sqliteMarkOf(keptAt + QStringLiteral("/database.db")), "copy");
    EXPECT_EQ(QFileInfo(empty.fileName()).size(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LeftoverCopiesTest,
    ::testing::Values(Leftover{"WholeAndRecorded", "X.cardexo_temp", true, true, false, "renamed"},
                      Leftover{"HalfCopyDown", "X.cardexo_temp", true, false, false, "removed"},
                      Leftover{"RecordLost", "X.cardexo_temp", false, true, false, "removed"},
                      Leftover{"LiveStands", "X.cardexo_temp", true, true, true, "removed"},
                      Leftover{"SetAsideAlone", "X.cardexo_temp2", false, true, false, "renamed"},
                      Leftover{"SetAsideBesideLive", "X.cardexo_temp2", false, true, true,
                               "removed"}),
    [](const ::testing::TestParamInfo<Leftover>& info) { return std::string(info.param.name); });

} // namespace
