/*
 * Checks the journaled transfer of a bundle, or of its single database file, from one side to
 * another, for four shapes of copy. A copy is planned as a CopyRecord, written to a CopyJournal,
 * carried out by BundleTransfer through two LocalCopySide objects, and proven with CopyProof.
 * settleAll replays whatever the journal still holds. FaultPoint hooks are global: they cut the
 * run after a chosen file step, refuse flushes or record touched paths. Because of that, each test
 * resets them, and the tests check that the target always ends up whole and that no temporary or
 * set-aside path is left.
 */
#include "BundleTransfer.h"
#include "CopyJournal.h"
#include "CopyProof.h"
#include "CopySide.h"
#include "FaultPoint.h"
#include "FileFailure.h"

#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cerrno>
#include <optional>

namespace {

// Writes rows of the given text in one transaction, so the file is a complete database of a size
// set by the row count.
void makeSmallDatabase(const QString& path, int rows, const char* text)
{
    QDir().mkpath(QFileInfo(path).path());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    sqlite3_exec(db, "CREATE TABLE t(a TEXT)", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 0; i < rows; ++i) {
        const QByteArray sql = QByteArray("INSERT INTO t VALUES('") + text + "')";
        ASSERT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// A file path maps its bare name to its bytes, while a folder maps each file's relative path,
// hidden ones included. Old and new trees can then be compared whole.
QMap<QString, QByteArray> filesIn(const QString& path)
{
    QMap<QString, QByteArray> files;
    if (QFileInfo(path).isFile()) {
        files.insert(QFileInfo(path).fileName(), testsupport::readFile(path));
        return files;
    }
    QDirIterator it(path, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        files.insert(QDir(path).relativeFilePath(file), testsupport::readFile(file));
    }
    return files;
}

// The four shapes are instantiated at the end of this file.
struct Shape {
    const char* name;
    bool staging;  // built under "_temp", then renamed
    bool replaces; // a copy stands at the target before
    bool file;     // one database file alone
};

// gtest calls this to print a parameter, so failure messages show the shape's name.
void PrintTo(const Shape& shape, std::ostream* os)
{
    *os << shape.name;
}

class BundleTransferTest : public ::testing::TestWithParam<Shape> {
protected:
    // The source holds 300 rows and two pictures. A replaced target holds 200 rows and a 10-byte
    // picture, so old and new trees always differ.
    void SetUp() override
    {
        const Shape& shape = GetParam();
        source = dir.filePath("here/Books.cardexo");
        target = dir.filePath("there/Books.cardexo");
        makeSmallDatabase(source + "/database.db", 300, "new text");
        testsupport::writeFile(source + "/images/1", QByteArray(3000, 'n'));
        testsupport::writeFile(source + "/images/2", QByteArray(4000, 'm'));
        QDir().mkpath(dir.filePath("there"));
        if (shape.replaces) {
            makeSmallDatabase(target + "/database.db", 200, "old");
            testsupport::writeFile(target + "/images/1", QByteArray(10, 'o'));
        }
        // For the one-file shape, both paths narrow to the database inside each bundle.
        if (shape.file) {
            source += "/database.db";
            target += "/database.db";
        }
        // Snapshots taken before any run; each check compares the target against one of them.
        oldTree = filesIn(target);
        newTree = filesIn(source);
    }
    // The fault hooks are process-wide, so they are reset here to keep an armed cut or a failing
    // flush from reaching the next test.
    void TearDown() override
    {
        FaultPoint::disarm();
        FaultPoint::failFlushes(0);
        FaultPoint::setRecorder({});
    }

    // Builds a new record each call, so a test may change its copy without affecting later runs.
    CopyRecord plan() const
    {
        const Shape& shape = GetParam();
        CopyRecord record;
        record.kind = CopyKind::CloudCopyUp;
        record.name = "Books";
        record.from = source;
        record.to = target;
        if (shape.staging)
            record.staging = target + "_temp";
        // The one-file shape sets the old database aside inside the target bundle. Bundle shapes
        // move the whole old bundle to target + "_temp2".
        if (shape.replaces)
            record.aside = shape.file ? dir.filePath("there/Books.cardexo/database_old.db")
                                      : target + "_temp2";
        return record;
    }
    // Each run uses a new BundleTransfer, as a new start of the program would, sharing only the
    // journal and sides.
    CopyStep run()
    {
        CopyRecord record = plan();
        BundleTransfer transfer(journal, here, there);
        return transfer.copy(record);
    }
    // Settles every pending CloudCopyUp record against the there side.
    CopyStep settle()
    {
        return BundleTransfer::settleAll(journal, {CopyKind::CloudCopyUp},
                                         [this](const CopyRecord&) { return &there; });
    }
    // Any path under there containing "_temp" or "_old" counts as left behind.
    QStringList leftovers() const
    {
        QStringList found;
        QDirIterator it(dir.filePath("there"), QDir::AllEntries | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            if (const QString path = it.next(); path.contains("_temp") || path.contains("_old"))
                found << path;
        return found;
    }

    QTemporaryDir dir;
    CopyJournal journal{dir.filePath("journal")};
    LocalCopySide here;
    LocalCopySide there;
    QString source;
    QString target;
    QMap<QString, QByteArray> oldTree;
    QMap<QString, QByteArray> newTree;
};

} // namespace

TEST_P(BundleTransferTest, aWholeCopyStandsProvenAndLeavesNothingBehind)
{
    ASSERT_EQ(run(), CopyStep::Done);
    EXPECT_EQ(filesIn(target), newTree);
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(", ").toStdString();
    EXPECT_TRUE(journal.pending().isEmpty());
    EXPECT_TRUE(QDir(journal.folder()).entryList(QDir::Files).isEmpty());
}

// The process ends after each file operation in turn; at every point the target holds its old
// copy or the new one whole (or, for a first copy, nothing), the next start settles what was
// under way without a leftover, and the next run copies whole.
TEST_P(BundleTransferTest, cutAfterEveryStepTheNextStartKeepsAWholeCopy)
{
    // Armed at 0, the run counts its file steps without cutting any. That count then bounds the
    // loop below.
    FaultPoint::arm(0);
    ASSERT_EQ(run(), CopyStep::Done);
    const int steps = FaultPoint::steps();
    FaultPoint::disarm();
    ASSERT_GE(steps, 5);
    // Each cut starts from rebuilt folders and a new journal so that earlier cuts cannot leak into
    // it.
    for (int cut = 1; cut <= steps; ++cut) {
        SCOPED_TRACE(cut);
        for (const char* folder : {"here", "there", "journal"})
            QDir(dir.filePath(folder)).removeRecursively();
        SetUp();
        FaultPoint::arm(cut);
        run();
        FaultPoint::disarm();

        // The settle stands for the next start; after it the target must be old, new, or absent
        // for a first copy.
        ASSERT_EQ(settle(), CopyStep::Done);
        const QMap<QString, QByteArray> now = filesIn(target);
        EXPECT_TRUE(now == newTree || now == oldTree) << now.keys().join(", ").toStdString();
        if (!now.isEmpty()) {
            EXPECT_TRUE(
                CopyProof::databaseIsSound(GetParam().file ? target : target + "/database.db"));
        }
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(", ").toStdString();
        EXPECT_TRUE(journal.pending().isEmpty());

        // A first copy that the start finished is there already; anything else copies again.
        if (GetParam().replaces || now.isEmpty()) {
            ASSERT_EQ(run(), CopyStep::Done);
        }
        EXPECT_EQ(filesIn(target), newTree);
        EXPECT_TRUE(leftovers().isEmpty());
    }
}

TEST_P(BundleTransferTest, aCopyCutShortOnTheWireIsNeverTakenForWhole)
{
    // The copy arrives, but one picture is short: it is not proven, so the old copy stays.
    CopyRecord record = plan();
    // The proof list comes from the source, then one size is raised by 1 so that it no longer
    // matches what arrives.
    record.files = CopyProof::filesOf(source);
    if (GetParam().file)
        record.files.first().size += 1;
    else
        record.files.last().size += 1;
    BundleTransfer transfer(journal, here, there);
    EXPECT_EQ(transfer.copy(record), CopyStep::Failed);
    EXPECT_EQ(filesIn(target), oldTree);
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(", ").toStdString();
    EXPECT_TRUE(journal.pending().isEmpty());
}

// The journal's record is flushed on a thread of its own while the run goes on; a flush the disk
// refuses ends the run there, before any copy is touched, and the run learns why.
TEST_P(BundleTransferTest, aRecordTheDiskDidNotTakeStopsTheCopyBeforeItTouchesAnything)
{
    QStringList touched;
    // Every path under there that a file operation names is collected. An empty list means the
    // target side was never touched.
    FaultPoint::setRecorder([&](FaultPoint::Event, const QString& path, const QString& other) {
        for (const QString& p : {path, other})
            if (p.startsWith(dir.filePath("there")))
                touched << p;
    });
    // The journal's folder stands, made on the disk: only the record's flush is refused.
    ASSERT_TRUE(QDir().mkpath(journal.folder()));
    FileFailure::clear();
    // Every flush now fails with EIO, so the journal cannot make its record durable before the
    // copy starts.
    FaultPoint::failFlushes(EIO);
    const CopyStep result = run();
    FaultPoint::failFlushes(0);
    FaultPoint::setRecorder({});
    EXPECT_EQ(result, CopyStep::Failed);
    EXPECT_TRUE(touched.isEmpty()) << touched.join(", ").toStdString();
    EXPECT_EQ(filesIn(target), oldTree);
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(", ").toStdString();
    // take returns the failure recorded for the refused flush: the journal's folder and EIO.
    const std::optional<FileFailure> failure = FileFailure::take();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->folder, journal.folder());
    EXPECT_EQ(failure->error, EIO);

    // With the disk sound again, the same copy goes through.
    ASSERT_EQ(settle(), CopyStep::Done);
    // Copies again after settling, once flushes succeed.
    ASSERT_EQ(run(), CopyStep::Done);
    EXPECT_EQ(filesIn(target), newTree);
}

TEST(CopyJournalFlush, aRecordWaitedForThatTheDiskRefusedIsNotLeftBehind)
{
    QTemporaryDir dir;
    // A journal alone, with no transfer, so only begin and its flush are exercised.
    const CopyJournal journal(dir.filePath("journal"));
    CopyRecord record;
    record.kind = CopyKind::ComputerBackup;
    record.to = dir.filePath("Backups/1");
    record.files = {{"database.db", 10}};
    ASSERT_TRUE(QDir().mkpath(journal.folder()));
    FileFailure::clear();
    // ENOSPC on the flush must be reported as DiskFull.
    FaultPoint::failFlushes(ENOSPC);
    const bool begun = journal.begin(record);
    FaultPoint::failFlushes(0);
    EXPECT_FALSE(begun);
    const std::optional<FileFailure> failure = FileFailure::take();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->cause(), FileFailure::Cause::DiskFull);
    EXPECT_EQ(failure->folder, journal.folder());
    // The journal folder ends with no record file, so a refused record never becomes pending.
    EXPECT_TRUE(QDir(journal.folder()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(journal.pending().isEmpty());
}

// firstCopy goes through staging with no old target; replacingThroughStaging has both;
// replacingInPlace sets the old copy aside without staging; oneFileInPlace does the same for the
// database alone.
INSTANTIATE_TEST_SUITE_P(Shapes, BundleTransferTest,
                         ::testing::Values(Shape{"firstCopy", true, false, false},
                                           Shape{"replacingThroughStaging", true, true, false},
                                           Shape{"replacingInPlace", false, true, false},
                                           Shape{"oneFileInPlace", false, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BundleTransferSettle, aCopySetAsideComesBackWhenTheNewOneIsHalf)
{
    QTemporaryDir dir;
    const QString to = dir.filePath("Books.cardexo");
    // The aside copy is a sound database, while the target holds a 9-byte file that cannot match
    // the recorded 8192.
    makeSmallDatabase(to + "_temp/database.db", 100, "kept aside");
    testsupport::writeFile(to + "/database.db", "truncated");
    CopyRecord record;
    record.kind = CopyKind::DeviceMergedSwap;
    record.to = to;
    record.aside = to + "_temp";
    record.files = {{"database.db", 8192}};
    LocalCopySide side;
    // Settling finds the new copy unproven and moves the aside copy back, so the target is sound
    // and _temp is gone.
    ASSERT_EQ(BundleTransfer::settle(record, side), CopyStep::Done);
    EXPECT_FALSE(QFileInfo::exists(to + "_temp"));
    EXPECT_TRUE(CopyProof::databaseIsSound(to + "/database.db"));

    // Without a record nothing proves the staging copy: a lost record leaves a half copy.
    record.aside.clear();
    // With no file list the staging copy cannot be proven, so settling deletes it and no target is
    // made.
    record.staging = to + "_temp";
    record.files.clear();
    QDir(to).removeRecursively();
    makeSmallDatabase(to + "_temp/database.db", 100, "unproven");
    ASSERT_EQ(BundleTransfer::settle(record, side), CopyStep::Done);
    EXPECT_FALSE(QFileInfo::exists(to + "_temp"));
    EXPECT_FALSE(QFileInfo::exists(to));
}
