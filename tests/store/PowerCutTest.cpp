// Every kind of copy replayed as a power cut would leave it after each of its file operations in
// turn, unflushed bytes lost or cut short: the recovery at the next start must leave every
// database whole in its old or its new version, the next run must end where an uncut one ends,
// and nothing may be left over.
#include "BundleTransfer.h"
#include "CopyJournal.h"
#include "CopySide.h"
#include "FaultPoint.h"
#include "RestoreSwap.h"

#include "PowerCutDisk.h"
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

using Snapshot = QMap<QString, QByteArray>; // relative path -> bytes; empty when nothing is there

void makeCutBundle(const QString& bundle, int rows, const char* text)
{
    QDir().mkpath(bundle + "/images");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(bundle + "/database.db").constData(), &db), SQLITE_OK);
    sqlite3_exec(db, "CREATE TABLE t(a TEXT)", nullptr, nullptr, nullptr);
    for (int i = 0; i < rows; ++i) {
        const QByteArray sql = QByteArray("INSERT INTO t VALUES('") + text + "')";
        ASSERT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    }
    sqlite3_close(db);
    QFile picture(bundle + "/images/1");
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    picture.write(QByteArray(3000, text[0]));
}

Snapshot cutSnapshotOf(const QString& path)
{
    Snapshot files;
    QDirIterator it(path, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        files.insert(QDir(path).relativeFilePath(file), testsupport::readFile(file));
    }
    return files;
}

// Names that only a copy under way or a rescue gives.
QStringList cutLeftoversUnder(const QString& root, const QString& journal)
{
    QStringList found;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = it.fileName();
        if (name.endsWith("_temp") || name.endsWith("_temp2") || name.endsWith(".replaced") ||
            name.endsWith(".tmp"))
            found << path;
    }
    for (const CopyRecord& record : CopyJournal(journal).pending())
        found << "record " + record.id;
    return found;
}

// The order a copy followed before it was made durable: nothing flushed before its rename,
// nothing after. Kept here to show that the replay finds what it costs.
class UnflushedSide : public LocalCopySide {
public:
    CopyStep flush(const QString&) override { return CopyStep::Done; }
    CopyStep rename(const QString& from, const QString& to) override
    {
        const bool ok = FaultPoint::step([&] {
            if (std::rename(QFile::encodeName(from).constData(),
                            QFile::encodeName(to).constData()) != 0)
                return false;
            FaultPoint::note(FaultPoint::Event::Renamed, from, to);
            return true;
        });
        return ok ? CopyStep::Done : CopyStep::Failed;
    }
};

struct RunKind {
    const char* name;
    // What stands before the run, under the root.
    std::function<void(const QString& root)> setup;
    // The run, its copies made on `side` (a durable side unless the test asks otherwise).
    std::function<bool(const QString& root, const CopyJournal&, LocalCopySide& side)> run;
    // The folders holding a database, relative to the root: each must end as it was before the
    // run or as an uncut run leaves it.
    QStringList watched;
};

void cutRecoverAtStart(const QString& root, const CopyJournal& journal)
{
    RestoreSwap::recover({root + "/Databases"}, root + "/Backups/Mac", journal);
    BundleTransfer::settleThisComputer(journal);
}

CopyRecord cutCopyRecord(CopyKind kind, const QString& from, const QString& to)
{
    CopyRecord record;
    record.kind = kind;
    record.name = QFileInfo(to).fileName();
    record.from = from;
    record.to = to;
    record.staging = to + "_temp";
    return record;
}

const RunKind cutKinds[] = {
    {"restore on this computer",
     [](const QString& root) {
         makeCutBundle(root + "/Databases/Books.cardexo", 40, "old");
         makeCutBundle(root + "/Backups/Mac/100/Books.cardexo", 60, "backup");
         makeCutBundle(root + "/Backups/Mac/100/Films.cardexo", 20, "films");
     },
     [](const QString& root, const CopyJournal& journal, LocalCopySide&) {
         RestoreSwap::Request request;
         request.source = root + "/Backups/Mac/100";
         request.entries = QStringList{"Books.cardexo", "Films.cardexo"};
         request.live = root + "/Databases";
         request.rescueParent = root + "/Backups/Mac";
         return RestoreSwap::run(request, journal) == RestoreSwap::Result::Restored;
     },
     {"Databases", "Backups/Mac"}},
    {"a copy replacing the cloud folder's",
     [](const QString& root) {
         makeCutBundle(root + "/Databases/Books.cardexo", 60, "new");
         makeCutBundle(root + "/Sync/Books.cardexo", 40, "old");
     },
     [](const QString& root, const CopyJournal& journal, LocalCopySide& side) {
         CopyRecord record = cutCopyRecord(CopyKind::CloudCopyUp, root + "/Databases/Books.cardexo",
                                           root + "/Sync/Books.cardexo");
         record.aside = record.to + "_temp2";
         return BundleTransfer(journal, side, side).copy(record) == CopyStep::Done;
     },
     {"Databases/Books.cardexo", "Sync/Books.cardexo"}},
    {"a copy down from the cloud folder",
     [](const QString& root) {
         QDir().mkpath(root + "/Databases");
         makeCutBundle(root + "/Sync/Books.cardexo", 60, "new");
     },
     [](const QString& root, const CopyJournal& journal, LocalCopySide& side) {
         CopyRecord record = cutCopyRecord(CopyKind::CloudCopyDown, root + "/Sync/Books.cardexo",
                                           root + "/Databases/Books.cardexo");
         return BundleTransfer(journal, side, side).copy(record) == CopyStep::Done;
     },
     {"Databases/Books.cardexo", "Sync/Books.cardexo"}},
    {"a database file refreshed in place, its old one set aside",
     [](const QString& root) {
         makeCutBundle(root + "/Databases/Books.cardexo", 60, "new");
         makeCutBundle(root + "/Sync/Books.cardexo", 40, "old");
     },
     [](const QString& root, const CopyJournal& journal, LocalCopySide& side) {
         CopyRecord record =
             cutCopyRecord(CopyKind::CloudCopyUp, root + "/Databases/Books.cardexo/database.db",
                           root + "/Sync/Books.cardexo/database.db");
         record.staging.clear();
         record.aside = root + "/Sync/Books.cardexo/database_old.db";
         return BundleTransfer(journal, side, side).copy(record) == CopyStep::Done;
     },
     {"Databases/Books.cardexo", "Sync/Books.cardexo"}},
};

void PrintTo(const RunKind& kind, std::ostream* os)
{
    *os << kind.name;
}

struct Replay {
    int states = 0;
    QStringList failures;
};

// Runs `kind` once recorded, then replays every power cut of it.
Replay replay(const RunKind& kind, const std::function<std::unique_ptr<LocalCopySide>()>& sideFor)
{
    Replay result;
    // The disk is the model's: a folder in memory, where flushes cost nothing, serves as well.
    const bool inMemory = QFileInfo("/dev/shm").isWritable();
    QTemporaryDir dir(inMemory ? QString("/dev/shm/cardexo-cut-XXXXXX")
                               : QDir::tempPath() + "/cut-XXXXXX");
    const QString root = dir.path() + "/disk";
    const QString journalFolder = root + "/journal";
    QDir().mkpath(journalFolder);
    kind.setup(root);
    QMap<QString, Snapshot> before;
    for (const QString& path : kind.watched)
        before.insert(path, cutSnapshotOf(root + "/" + path));

    PowerCutDisk disk(root);
    disk.record();
    const CopyJournal journal(journalFolder);
    {
        const auto side = sideFor();
        if (!kind.run(root, journal, *side))
            result.failures << "the uncut run failed";
    }
    disk.stopRecording();
    QMap<QString, Snapshot> after;
    for (const QString& path : kind.watched)
        after.insert(path, cutSnapshotOf(root + "/" + path));

    const auto check = [&](const QString& when, bool finished) {
        QStringList wrong;
        for (const QString& path : kind.watched) {
            const Snapshot now = cutSnapshotOf(root + "/" + path);
            if (now != after.value(path) && (finished || now != before.value(path)))
                wrong << path;
        }
        const QStringList left = cutLeftoversUnder(root, journalFolder);
        if (!wrong.isEmpty() || !left.isEmpty())
            result.failures << QString("%1: not whole: %2; left over: %3")
                                   .arg(when, wrong.join(", "), left.join(", "));
    };
    using Unflushed = PowerCutDisk::Unflushed;
    using Names = PowerCutDisk::Names;
    const std::pair<Unflushed, Names> cuts[] = {{Unflushed::Lost, Names::AsFlushed},
                                                {Unflushed::Cut, Names::AsFlushed},
                                                {Unflushed::Lost, Names::AllWritten},
                                                {Unflushed::Cut, Names::AllWritten}};
    for (int steps = 0; steps <= disk.steps(); ++steps) {
        for (const auto& [unflushed, names] : cuts) {
            ++result.states;
            const QString when = QString("cut after %1 steps (%2; bytes %3, names %4)")
                                     .arg(steps)
                                     .arg(steps > 0 ? disk.step(steps - 1) : QString("none"))
                                     .arg(unflushed == Unflushed::Lost ? "lost" : "cut short")
                                     .arg(names == Names::AsFlushed ? "as flushed" : "all written");
            if (!disk.restore(steps, unflushed, names)) {
                result.failures << when + ": the disk could not be rebuilt";
                continue;
            }
            cutRecoverAtStart(root, journal);
            check(when, false);
            const auto side = sideFor();
            kind.run(root, journal, *side);
            check(when + ", then run again", true);
        }
    }
    return result;
}

class PowerCut : public testing::TestWithParam<RunKind> {};

TEST_P(PowerCut, everyDatabaseOutlivesAPowerCutAtAnyStepAndTheNextRunEndsTheSame)
{
    const Replay result = replay(GetParam(), [] { return std::make_unique<LocalCopySide>(); });
    EXPECT_GT(result.states, 10);
    EXPECT_TRUE(result.failures.isEmpty())
        << result.failures.size() << " of " << result.states
        << " states fail, first: " << result.failures.value(0).toStdString();
    RecordProperty("states", result.states);
}

INSTANTIATE_TEST_SUITE_P(Runs, PowerCut, testing::ValuesIn(cutKinds),
                         [](const testing::TestParamInfo<RunKind>& info) {
                             QString name = QString::fromLatin1(info.param.name);
                             name.replace(QRegularExpression("[^A-Za-z]+"), "_");
                             return name.toStdString();
                         });

// The replay sees what an unflushed order costs: a copy renamed into place before its bytes are
// on the disk loses the database after some power cut.
TEST(PowerCut, aCopyRenamedIntoPlaceUnflushedLosesADatabase)
{
    for (const RunKind& kind : cutKinds) {
        if (kind.name == std::string("restore on this computer"))
            continue; // its side is its own
        SCOPED_TRACE(kind.name);
        const Replay result = replay(kind, [] { return std::make_unique<UnflushedSide>(); });
        EXPECT_FALSE(result.failures.isEmpty());
    }
}

} // namespace
