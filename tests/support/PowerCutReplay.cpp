/*
 * Drives the power-cut tests. replay() prepares a disk in a temporary folder and records one uncut
 * run of a RunKind with PowerCutDisk. For every prefix of the run's operations and four kinds of
 * cut, it then rebuilds the disk, runs the start-up recovery, checks the watched folders, the
 * promise and leftovers, runs again and checks again. Failures are gathered as text in the Replay
 * rather than stopping the loop, and expectOutlives() turns them into test expectations. The other
 * functions are parts for the run kinds: a test bundle, the recovery sequence, and a copy side
 * whose renames are noted but whose flushes do nothing.
 */
#include "PowerCutReplay.h"

#include "BundleTransfer.h"
#include "FaultPoint.h"
#include "PowerCutDisk.h"
#include "RestoreSwap.h"
#include "TemporaryCopies.h"
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdio>

namespace powercut {

namespace {

// Maps each file's path, relative to `path`, to its bytes, with hidden files and subfolders
// included.
Snapshot snapshotOf(const QString& path)
{
    Snapshot files;
    QDirIterator it(path, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        files.insert(QDir(path).relativeFilePath(file), testsupport::readFile(file));
    }
    return files;
}

// Names that only a copy under way, a temporary copy or a rescue gives.
QStringList leftoversUnder(const QString& root, const QString& journal)
{
    QStringList found;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = it.fileName();
        if (name.endsWith("_temp") || name.endsWith("_temp2") || name.endsWith("_old") ||
            name.endsWith(".replaced") || name.endsWith(".tmp") || name.startsWith("cardexo-"))
            found << path;
    }
    // A copy the journal still holds as pending also counts as left over, reported as "record" and
    // its id.
    for (const CopyRecord& record : CopyJournal(journal).pending())
        found << "record " + record.id;
    return found;
}

} // namespace

void makeCutBundle(const QString& bundle, int rows, const char* text)
{
    QDir().mkpath(bundle + "/images");
    sqlite3* db = nullptr;
    // On failure the ASSERT macros return from this function at once, leaving the bundle half
    // made.
    ASSERT_EQ(sqlite3_open(QFile::encodeName(bundle + "/database.db").constData(), &db), SQLITE_OK);
    sqlite3_exec(db, "CREATE TABLE t(a TEXT)", nullptr, nullptr, nullptr);
    for (int i = 0; i < rows; ++i) {
        const QByteArray sql = QByteArray("INSERT INTO t VALUES('") + text + "')";
        ASSERT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    }
    sqlite3_close(db);
    QFile picture(bundle + "/images/1");
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    // The picture is 3000 bytes, each the first character of `text`.
    picture.write(QByteArray(3000, text[0]));
}

void recoverAtStart(const QString& root, const CopyJournal& journal)
{
    RestoreSwap::recover({root + "/Databases"}, root + "/Backups/Mac", journal);
    BundleTransfer::settleThisComputer(journal);
    TemporaryCopies::removeLeftovers(journal);
}

CopyStep UnflushedSide::rename(const QString& from, const QString& to)
{
    // The rename is noted only once it has succeeded, so a failed rename adds no step to the log.
    const bool ok = FaultPoint::step([&] {
        if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) !=
            0)
            return false;
        FaultPoint::note(FaultPoint::Event::Renamed, from, to);
        return true;
    });
    return ok ? CopyStep::Done : CopyStep::Failed;
}

Replay replay(const RunKind& kind, const std::function<std::unique_ptr<LocalCopySide>()>& sideFor)
{
    Replay result;
    // The disk is the model's: a folder in memory, where flushes cost nothing, serves as well.
    const bool inMemory = QFileInfo("/dev/shm").isWritable();
    QTemporaryDir dir(inMemory ? QString("/dev/shm/cardexo-cut-XXXXXX")
                               : QDir::tempPath() + "/cut-XXXXXX");
    // The disk sits one level below the temporary folder, so restore can wipe and rebuild the root
    // itself.
    const QString root = dir.path() + "/disk";
    // The journal's folder is made by the run's first record, as at a first start.
    const QString journalFolder = root + "/journal";
    QDir().mkpath(root);
    kind.setup(root);
    QMap<QString, Snapshot> before;
    for (const QString& path : kind.watched)
        before.insert(path, snapshotOf(root + "/" + path));

    PowerCutDisk disk(root);
    disk.record();
    // The journal is made after recording starts, so creating its folder is among the logged
    // steps.
    const CopyJournal journal(journalFolder);
    {
        // The side lives only for the run and goes before stopRecording, so whatever it does as it
        // goes is still recorded.
        const auto side = sideFor();
        if (!kind.run(root, journal, *side))
            result.failures << "the uncut run failed";
    }
    disk.stopRecording();
    QMap<QString, Snapshot> after;
    for (const QString& path : kind.watched)
        after.insert(path, snapshotOf(root + "/" + path));

    // A watched folder passes if it matches the uncut run's result or, while `finished` is false,
    // its state before the run. For example, after a cut at step 3 of 10 an unchanged database
    // passes, but once every step is made it must match `after`.
    const auto check = [&](const QString& when, bool finished) {
        QStringList wrong;
        for (const QString& path : kind.watched) {
            const Snapshot now = snapshotOf(root + "/" + path);
            if (now != after.value(path) && (finished || now != before.value(path)))
                wrong << path;
        }
        if (kind.promise)
            if (const QString broken = kind.promise(root); !broken.isEmpty())
                wrong << broken;
        const QStringList left = leftoversUnder(root, journalFolder);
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
    // `steps` runs from 0 to the log's length inclusive, with four cuts each, so states = 4 ×
    // (length + 1); a log of two operations gives 12.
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
            // The same journal object serves the recovery and the second run, and each cut starts
            // from the freshly rebuilt disk.
            recoverAtStart(root, journal);
            // Once every step is made the run has ended, told its outcome and the program quit:
            // what it made must outlive the cut.
            const bool ended = steps == disk.steps();
            check(ended ? when + ", the run ended" : when, ended);
            const auto side = sideFor();
            // The second run's own result is ignored; the check after it demands the uncut end
            // state.
            kind.run(root, journal, *side);
            check(when + ", then run again", true);
        }
    }
    return result;
}

Replay expectOutlives(const RunKind& kind)
{
    const Replay result = replay(kind);
    // This holds from two logged operations upward: 4 × 3 = 12 states.
    EXPECT_GT(result.states, 10);
    EXPECT_TRUE(result.failures.isEmpty())
        << result.failures.size() << " of " << result.states
        << " states fail, first: " << result.failures.value(0).toStdString();
    testing::Test::RecordProperty("states", result.states);
    std::printf("%s: %d states\n", kind.name, result.states);
    return result;
}

std::string testNameOf(const RunKind& kind)
{
    QString name = QString::fromLatin1(kind.name);
    // Each run of characters that are not ASCII letters, digits included, becomes one underscore:
    // "copy, then swap 2" gives "copy_then_swap_".
    name.replace(QRegularExpression("[^A-Za-z]+"), "_");
    return name.toStdString();
}

} // namespace powercut
