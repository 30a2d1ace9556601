#include "CopyJournal.h"
#include "BlockReadVfs.h"
#include "CopyProof.h"
#include "FaultPoint.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <utility>

#include <sqlite3.h>

namespace {

void makeDatabase(const QString& path, int rows)
{
    QDir().mkpath(QFileInfo(path).path());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t(a TEXT)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 0; i < rows; ++i)
        ASSERT_EQ(sqlite3_exec(db, "INSERT INTO t VALUES(hex(randomblob(200)))", nullptr, nullptr,
                               nullptr),
                  SQLITE_OK);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// A bundle with a database of several pages and two pictures.
QString makeBundle(const QTemporaryDir& dir, const QString& name)
{
    const QString bundle = dir.filePath(name);
    makeDatabase(bundle + "/database.db", 200);
    testsupport::writeFile(bundle + "/images/1", QByteArray(5000, 'a'));
    testsupport::writeFile(bundle + "/images/2", QByteArray(7000, 'b'));
    return bundle;
}

CopyRecord recordOf(const QString& bundle, CopyKind kind = CopyKind::DeviceCopyDown)
{
    CopyRecord record;
    record.kind = kind;
    record.name = QFileInfo(bundle).completeBaseName();
    record.from = "ftp://127.0.0.1/" + QFileInfo(bundle).fileName();
    record.to = bundle;
    record.staging = bundle + "_temp";
    record.files = CopyProof::filesOf(bundle);
    return record;
}

class CopyJournalTest : public ::testing::Test {
protected:
    void TearDown() override { FaultPoint::disarm(); }
    QTemporaryDir dir;
    CopyJournal journal{dir.filePath("journal")};
};

} // namespace

// A new record takes its name before its bytes are flushed: a power cut may leave it empty or
// cut short. Nothing rested on it, and the next start clears it.
TEST_F(CopyJournalTest, aRecordLeftEmptyOrCutShortGoesAtTheNextStart)
{
    const QString bundle = makeBundle(dir, "Books.cardexo");
    CopyRecord whole = recordOf(bundle);
    ASSERT_TRUE(journal.begin(whole));
    journal.release(whole.id);
    const QString wholeFile = QDir(journal.folder()).entryList(QDir::Files).value(0);
    const QByteArray bytes = testsupport::readFile(journal.folder() + "/" + wholeFile);
    const QString suffix = wholeFile.mid(wholeFile.indexOf('.'));
    for (const auto& [name, content] :
         {std::pair<QString, QByteArray>{"empty", {}}, {"cut", bytes.left(bytes.size() / 2)}}) {
        QFile file(journal.folder() + "/" + name + suffix);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    const CopyJournal again(journal.folder());
    ASSERT_EQ(again.pending().size(), 1);
    EXPECT_EQ(again.pending().at(0).id, whole.id);
    EXPECT_EQ(QDir(journal.folder()).entryList(QDir::Files), QStringList{wholeFile});
}

TEST_F(CopyJournalTest, aRecordIsKeptUntilItsRunFinishesAndReadsBackWhole)
{
    const QString bundle = makeBundle(dir, "Books.cardexo");
    CopyRecord first = recordOf(bundle);
    CopyRecord second = recordOf(bundle, CopyKind::CloudCopyUp);
    second.place = CopyPlace::Device;
    ASSERT_TRUE(journal.begin(first));
    ASSERT_TRUE(journal.begin(second));
    EXPECT_FALSE(first.id.isEmpty());
    EXPECT_NE(first.id, second.id);
    EXPECT_TRUE(first.started.isValid());

    // Records of runs under way are nobody else's to settle.
    EXPECT_TRUE(journal.pending().isEmpty());
    journal.release(first.id);
    journal.release(second.id);
    // A new journal over the same folder stands for the next start of the program.
    const CopyJournal again(journal.folder());
    const QList<CopyRecord> left = again.pending();
    ASSERT_EQ(left.size(), 2);
    EXPECT_EQ(left.at(0).id, first.id);
    EXPECT_EQ(left.at(0).kind, CopyKind::DeviceCopyDown);
    EXPECT_EQ(left.at(0).files, first.files);
    EXPECT_EQ(left.at(0).staging, bundle + "_temp");
    EXPECT_EQ(left.at(0).from, first.from);
    EXPECT_EQ(left.at(0).totalSize(), 12000 + QFileInfo(bundle + "/database.db").size());
    EXPECT_EQ(left.at(0).place, CopyPlace::ThisComputer);
    ASSERT_EQ(again.pending(CopyKind::CloudCopyUp).size(), 1);
    EXPECT_EQ(again.pending(CopyKind::CloudCopyUp).at(0).place, CopyPlace::Device);

    first.stage = "swapping";
    ASSERT_TRUE(journal.update(first));
    EXPECT_EQ(journal.find(first.id)->stage, "swapping");

    EXPECT_TRUE(journal.finish(first.id));
    EXPECT_TRUE(journal.finish(first.id));
    EXPECT_FALSE(journal.find(first.id));
    EXPECT_EQ(journal.pending().size(), 1);
    EXPECT_TRUE(journal.finish(second.id));
    EXPECT_TRUE(journal.pending().isEmpty());
    EXPECT_TRUE(QDir(journal.folder()).entryList(QDir::Files).isEmpty());
}

TEST_F(CopyJournalTest, recordsBegunOneAfterTheOtherComeBackInThatOrder)
{
    const QString bundle = makeBundle(dir, "Books.cardexo");
    QStringList begun;
    for (int i = 0; i < 30; ++i) {
        CopyRecord record = recordOf(bundle);
        ASSERT_TRUE(journal.begin(record));
        begun << record.id;
        journal.release(record.id);
    }
    QStringList left;
    for (const CopyRecord& record : CopyJournal(journal.folder()).pending())
        left << record.id;
    EXPECT_EQ(left, begun);
}

TEST_F(CopyJournalTest, aRecordBegunWithoutWaitingStandsAtOnceAndReachesTheDisk)
{
    CopyRecord record = recordOf(makeBundle(dir, "Books.cardexo"));
    RecordOnDisk onDisk;
    ASSERT_TRUE(journal.begin(record, onDisk));
    ASSERT_TRUE(journal.find(record.id));
    EXPECT_EQ(journal.find(record.id)->files, record.files);
    EXPECT_TRUE(onDisk.get().onDisk);

    // A record that is there already is rewritten as update() does, flushed before it returns.
    record.stage = "again";
    RecordOnDisk again;
    ASSERT_TRUE(journal.begin(record, again));
    ASSERT_EQ(again.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_TRUE(again.get().onDisk);
    EXPECT_EQ(journal.find(record.id)->stage, "again");
    EXPECT_TRUE(journal.finish(record.id));
    EXPECT_FALSE(journal.find(record.id));
}

TEST_F(CopyJournalTest, halfWrittenForeignOrUnsafeRecordsAreNotTaken)
{
    CopyRecord record = recordOf(makeBundle(dir, "Books.cardexo"));
    ASSERT_TRUE(journal.begin(record));
    journal.release(record.id);
    testsupport::writeFile(journal.folder() + "/cut.json.tmp", "{\"id\":\"cut\"");
    testsupport::writeFile(journal.folder() + "/torn.json", "{\"id\":\"torn\",\"ki");
    testsupport::writeFile(journal.folder() + "/odd.json", "{\"id\":\"odd\",\"kind\":\"nothing\"}");
    testsupport::writeFile(journal.folder() + "/other.json",
                           "{\"id\":\"someone\",\"kind\":\"deviceUp\",\"place\":1}");
    const QList<CopyRecord> left = journal.pending();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.at(0).id, record.id);

    CopyRecord outside = record;
    outside.id = "../outside";
    EXPECT_FALSE(journal.update(outside));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("outside.json")));
}

TEST_F(CopyJournalTest, aRecordCutWhileWrittenLeavesTheOldOneOrNone)
{
    CopyRecord record = recordOf(makeBundle(dir, "Books.cardexo"));
    // Writing a record is two steps: the flushed temporary file, then its rename.
    FaultPoint::arm(0);
    ASSERT_TRUE(journal.begin(record));
    ASSERT_EQ(FaultPoint::steps(), 2);
    ASSERT_TRUE(journal.finish(record.id));
    ASSERT_EQ(FaultPoint::steps(), 3);

    record.id.clear();
    FaultPoint::arm(1);
    EXPECT_FALSE(journal.begin(record));
    EXPECT_TRUE(FaultPoint::tripped());
    EXPECT_TRUE(journal.pending().isEmpty());
    FaultPoint::disarm();

    ASSERT_TRUE(journal.begin(record));
    record.stage = "later";
    FaultPoint::arm(1);
    EXPECT_FALSE(journal.update(record));
    EXPECT_FALSE(journal.finish(record.id)); // nothing more happens once the run has ended
    FaultPoint::disarm();
    journal.release(record.id);
    ASSERT_EQ(journal.pending().size(), 1);
    EXPECT_EQ(journal.pending().at(0).stage, "");
}

TEST_F(CopyJournalTest, aCopyIsWholeOnlyAgainstItsRecord)
{
    const QString bundle = makeBundle(dir, "Books.cardexo");
    const CopyRecord record = recordOf(bundle);
    ASSERT_EQ(record.files.size(), 3);
    EXPECT_EQ(record.files.at(0).path, "database.db");
    EXPECT_EQ(record.files.at(1).path, "images/1");
    EXPECT_TRUE(CopyProof::isWhole(bundle, record.files));

    // A lost record proves nothing.
    EXPECT_FALSE(CopyProof::isWhole(bundle, {}));
    // Files the record does not name do not matter.
    testsupport::writeFile(bundle + "/images/3", "extra");
    EXPECT_TRUE(CopyProof::isWhole(bundle, record.files));

    // A picture cut short or missing.
    QFile::resize(bundle + "/images/2", 6999);
    EXPECT_FALSE(CopyProof::isWhole(bundle, record.files));
    QFile::resize(bundle + "/images/2", 7000);
    EXPECT_TRUE(CopyProof::isWhole(bundle, record.files));
    QFile::remove(bundle + "/images/1");
    EXPECT_FALSE(CopyProof::isWhole(bundle, record.files));
}

TEST_F(CopyJournalTest, aDatabaseOfTheRightSizeMustStillPassTheQuickCheck)
{
    const QString bundle = makeBundle(dir, "Books.cardexo");
    const CopyRecord record = recordOf(bundle);
    const QString db = bundle + "/database.db";
    EXPECT_TRUE(CopyProof::databaseIsSound(db));

    // Same size, but the tail pages are zeros: what a store cut short and padded leaves.
    QFile file(db);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const qint64 size = file.size();
    ASSERT_TRUE(file.seek(size / 2));
    file.write(QByteArray(size - size / 2, '\0'));
    file.close();
    EXPECT_FALSE(CopyProof::databaseIsSound(db));
    EXPECT_FALSE(CopyProof::isWhole(bundle, record.files));

    // A missing or empty database is never sound, and the check never makes one.
    EXPECT_FALSE(CopyProof::databaseIsSound(dir.filePath("none.db")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("none.db")));
    testsupport::writeFile(dir.filePath("empty/database.db"), "");
    EXPECT_FALSE(CopyProof::isWhole(dir.filePath("empty"), {{"database.db", 1}}));
}

// The check reads a large file through a small cache, in whole blocks around the pages it
// walks backwards and forwards: a page torn far from the start, after the cache has been filled
// and emptied many times over, at either edge of a block, or in the last block, which ends short,
// still fails it.
TEST_F(CopyJournalTest, aTornPageDeepInALargeDatabaseFailsTheQuickCheck)
{
    const QString sound = dir.filePath("large/database.db");
    ASSERT_NO_FATAL_FAILURE(makeDatabase(sound, 8000)); // several MB, far more than the cache
    ASSERT_GT(QFileInfo(sound).size(), 2 * 1024 * 1024);
    const qint64 page = 4096;
    const qint64 pages = QFileInfo(sound).size() / page;
    const long long blocksBefore = BlockReadVfs::TestHook::blocksRead();
    const long long servedBefore = BlockReadVfs::TestHook::servedFromBlocks();
    EXPECT_TRUE(CopyProof::databaseIsSound(sound));
    const long long blocks = BlockReadVfs::TestHook::blocksRead() - blocksBefore;
    EXPECT_GT(blocks, 0);
    EXPECT_LT(blocks, pages / 8);
    EXPECT_GT(BlockReadVfs::TestHook::servedFromBlocks() - servedBefore, pages);

    struct Case {
        const char* name;
        qint64 page; // from 0; 64 pages make a block
    };
    const Case cases[] = {{"a leaf near the end", pages - 3}, {"near the start", 2},
                          {"the last of a block", 63},        {"the first of the next block", 64},
                          {"deep inside", pages / 2},         {"the last page", pages - 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString torn = dir.filePath(QStringLiteral("torn%1.db").arg(c.page));
        ASSERT_TRUE(QFile::copy(sound, torn));
        QFile file(torn);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek(c.page * page + 8)); // past the page's first header fields
        file.write(QByteArray(64, '\xff'));
        file.close();
        EXPECT_FALSE(CopyProof::databaseIsSound(torn));
    }
}

// A database kept with a write-ahead log is checked with what its log holds, not with blocks of
// the file alone.
TEST_F(CopyJournalTest, aDatabaseWithChangesStillInItsLogPassesTheQuickCheck)
{
    const QString db = dir.filePath("wal/database.db");
    ASSERT_NO_FATAL_FAILURE(makeDatabase(db, 50));
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(db).constData(), &writer), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer,
                           "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0; "
                           "CREATE TABLE u(b TEXT); "
                           "INSERT INTO u SELECT hex(randomblob(300)) FROM t, t LIMIT 2000",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Open, the writer keeps its log: the new table lives in the log alone.
    ASSERT_GT(QFileInfo(db + "-wal").size(), 0);
    EXPECT_TRUE(CopyProof::databaseIsSound(db));
    sqlite3_close(writer);
}

// A rule that lets the source stand for the copy takes the same bytes for the quick check, and
// only the same bytes: one byte apart, the copy must pass the check itself.
TEST_F(CopyJournalTest, aCopyHoldingItsSourcesBytesStandsForItsSource)
{
    struct Case {
        const char* name;
        CopyProof::Whole rule;
        bool sourceDamaged;
        bool copyDamaged; // the copy differs from its source: its tail is zeros
        bool whole;
    };
    const Case cases[] = {
        {"a copy of what the run proved", CopyProof::Whole::CopyOfProven, false, false, true},
        {"one damaged on its way", CopyProof::Whole::CopyOfProven, false, true, false},
        {"a mirror of a sound source", CopyProof::Whole::Mirror, false, false, true},
        {"a mirror of a damaged source", CopyProof::Whole::Mirror, true, false, true},
        {"a mirror damaged on its way", CopyProof::Whole::Mirror, false, true, false},
        {"a copy to work on of a damaged source", CopyProof::Whole::Databases, true, false, false},
    };
    const auto zeroTail = [](const QString& db) {
        QFile file(db);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const qint64 size = file.size();
        ASSERT_TRUE(file.seek(size / 2));
        file.write(QByteArray(size - size / 2, '\0'));
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = makeBundle(dir, QStringLiteral("Source%1.cardexo").arg(n));
        const QString copy = dir.filePath(QStringLiteral("Copy%1.cardexo").arg(n++));
        if (c.sourceDamaged)
            zeroTail(source + "/database.db");
        ASSERT_TRUE(QDir().mkpath(copy + "/images"));
        for (const char* file : {"database.db", "images/1", "images/2"})
            ASSERT_TRUE(QFile::copy(source + "/" + file, copy + "/" + QString::fromLatin1(file)));
        if (c.copyDamaged)
            zeroTail(copy + "/database.db");
        EXPECT_EQ(CopyProof::sameBytes(copy + "/database.db", source + "/database.db"),
                  !c.copyDamaged);
        const CopyProof::SourceOf sourceOf = [&source](const QString& path) {
            return source + "/" + path;
        };
        EXPECT_EQ(CopyProof::isWhole(copy, CopyProof::filesOf(source), c.rule, sourceOf), c.whole);
    }
    // A file that only begins like another is no copy of it.
    testsupport::writeFile(dir.filePath("short"), "abc");
    testsupport::writeFile(dir.filePath("long"), "abcd");
    EXPECT_FALSE(CopyProof::sameBytes(dir.filePath("short"), dir.filePath("long")));
    EXPECT_FALSE(CopyProof::sameBytes(dir.filePath("short"), dir.filePath("none")));
}

// Files are compared a part at a time: a difference anywhere, a part's first or last byte
// included, and a file one byte longer, are no copy.
TEST_F(CopyJournalTest, sameBytesSeesADifferenceWhereverItLies)
{
    constexpr qsizetype kPart = 64 * 1024;
    struct Case {
        qsizetype size;
        qsizetype changedAt; // -1: the same bytes
        qsizetype extra;     // bytes the copy has past the source's end
        bool same;
    };
    const Case cases[] = {
        {0, -1, 0, true},
        {0, -1, 1, false},
        {1, 0, 0, false},
        {kPart - 1, -1, 0, true},
        {kPart, -1, 0, true},
        {kPart, kPart - 1, 0, false},
        {kPart, -1, 1, false},
        {kPart + 1, kPart, 0, false},
        {3 * kPart + 17, -1, 0, true},
        {3 * kPart + 17, 0, 0, false},
        {3 * kPart + 17, 2 * kPart, 0, false},
        {3 * kPart + 17, 3 * kPart + 16, 0, false},
        {3 * kPart + 17, -1, kPart, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << ", changed at " << c.changedAt
                                        << ", extra " << c.extra);
        QByteArray bytes(c.size, Qt::Uninitialized);
        for (qsizetype i = 0; i < bytes.size(); ++i)
            bytes[i] = char((i * 7 + i / 251) & 0xff);
        QByteArray copy = bytes + QByteArray(c.extra, 'x');
        if (c.changedAt >= 0)
            copy[c.changedAt] = char(copy.at(c.changedAt) ^ 0x20);
        const QString a = dir.filePath(QStringLiteral("a%1").arg(n));
        const QString b = dir.filePath(QStringLiteral("b%1").arg(n++));
        testsupport::writeFile(a, bytes);
        testsupport::writeFile(b, copy);
        EXPECT_EQ(CopyProof::sameBytes(a, b), c.same);
        EXPECT_EQ(CopyProof::sameBytes(b, a), c.same);
    }
}

TEST_F(CopyJournalTest, aSingleFileIsProvenByItsOwnName)
{
    const QString db = dir.filePath("phone/database_old.db");
    makeDatabase(db, 50);
    const QList<CopyFile> files = CopyProof::filesOf(db);
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files.at(0).path, "database_old.db");
    EXPECT_TRUE(CopyProof::isWhole(db, files));
    QFile::resize(db, files.at(0).size - 1024);
    EXPECT_FALSE(CopyProof::isWhole(db, files));
}

TEST_F(CopyJournalTest, listingSizesProveARemoteCopy)
{
    const QList<CopyFile> expected{{"database.db", 4096}, {"images/1", 10}};
    EXPECT_TRUE(CopyProof::holdsAll({{"images/1", 10}, {"database.db", 4096}, {"x", 1}}, expected));
    EXPECT_FALSE(CopyProof::holdsAll({{"images/1", 10}, {"database.db", 4095}}, expected));
    EXPECT_FALSE(CopyProof::holdsAll({{"database.db", 4096}}, expected));
    EXPECT_FALSE(CopyProof::holdsAll({{"database.db", 4096}}, {}));
}

TEST(CopyKindNames, everyKindReadsBackFromItsStoredName)
{
    for (int k = int(CopyKind::DeviceCopyUp); k <= int(CopyKind::CloudBackup); ++k) {
        const auto kind = CopyKind(k);
        ASSERT_FALSE(copyKindName(kind).isEmpty());
        EXPECT_EQ(copyKindFromName(copyKindName(kind)), kind);
    }
    EXPECT_FALSE(copyKindFromName("nothing"));
}
