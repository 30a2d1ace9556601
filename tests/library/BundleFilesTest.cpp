#include "LibraryTestSupport.h"
#include "TemplateTestSupport.h"

#include "BundleFiles.h"
#include "CopyJournal.h"
#include "CopyProof.h"
#include "CopySide.h"
#include "DatabaseReset.h"
#include "FaultPoint.h"
#include "FileCopy.h"
#include "OpenBundles.h"
#include "TemporaryCopies.h"

#include "DBManager.h"
#include "PowerCutReplay.h"
#include "SQLiteHelper.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using librarytest::exec;
using librarytest::folderEntries;
using librarytest::makeBundle;

using templatetest::firstValue;
using testsupport::readFile;

TEST(BundleFiles, aBundleFromAReadOnlyTemplateIsWritable)
{
    QTemporaryDir dir;
    const QString source = makeBundle(dir.path(), "Source.cardexo");
    const QString templ = dir.filePath("T.cardexoTemplate");
    QFile::copy(source + "/database.db", templ);
    QFile::setPermissions(templ, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);

    const QString bundle = dir.filePath("New.cardexo");
    ASSERT_TRUE(BundleFiles::makeFromTemplate(templ, bundle));
    EXPECT_EQ(folderEntries(bundle), QStringList({"database.db", "images"}));
    EXPECT_TRUE(QFileInfo(bundle + "/database.db").permissions() & QFile::WriteOwner);
    DBManager store;
    ASSERT_TRUE(store.openDB(bundle));
    EXPECT_EQ(store.structure().addDbFieldLabel("Name", FieldType::Main, QVariantList{}), 1);

    // Never over something that is there, never without the template.
    EXPECT_FALSE(BundleFiles::makeFromTemplate(templ, bundle));
    EXPECT_TRUE(QFileInfo::exists(bundle + "/database.db"));
    EXPECT_FALSE(BundleFiles::makeFromTemplate(dir.filePath("none"), dir.filePath("B.cardexo")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("B.cardexo")));
    EXPECT_FALSE(BundleFiles::makeFromTemplate(templ, dir.filePath("no/such/parent/C.cardexo")));
}

TEST(BundleFiles, aCopyHoldsEveryFileAndNeverReplacesAnything)
{
    QTemporaryDir dir;
    const QString source = makeBundle(dir.path(), "Books.cardexo");
    librarytest::makeFile(source + "/images", "123");
    librarytest::makeFile(source + "/images", "123_FR");
    const QString copy = dir.filePath("Books Copy.cardexo");
    ASSERT_TRUE(BundleFiles::copyBundle(source, copy));
    EXPECT_EQ(folderEntries(copy), QStringList({"database.db", "images"}));
    EXPECT_EQ(folderEntries(copy + "/images"), QStringList({"123", "123_FR"}));
    EXPECT_FALSE(BundleFiles::copyBundle(source, copy));
    EXPECT_FALSE(
        BundleFiles::copyBundle(dir.filePath("Missing.cardexo"), dir.filePath("M.cardexo")));
    // A name the file system refuses leaves nothing behind.
    const QString longName = QString(247, 'a');
    const QString longSource = makeBundle(dir.path(), longName + ".cardexo");
    EXPECT_FALSE(BundleFiles::copyBundle(longSource, dir.filePath(longName + " Copy.cardexo")));
}

// The process ends in the middle of a copy (here: a file-size limit it goes past, which kills it
// as surely as a crash or a power cut would, and always at the same place).
TEST(BundleFiles, aCopyEndedHalfwayNeverStandsUnderItsFinalName)
{
    QTemporaryDir dir;
    const QString source = makeBundle(dir.path(), "Books.cardexo");
    // A record names the big picture: an export takes it too.
    exec(source, "INSERT INTO fields_table (id, field_name, field_type, field_structure, length, "
                 "order_index) VALUES (1, 'Photo', 7, NULL, 0, 1)");
    exec(source, "ALTER TABLE data_table ADD COLUMN `1`");
    exec(source, "INSERT INTO data_table (create_date, edit_date, `1`) VALUES (1, 0, 'big')");
    for (int i = 0; i < 8; ++i)
        librarytest::makeFile(source + "/images", QString::number(i));
    {
        QFile picture(source + "/images/big");
        ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
        picture.write(QByteArray(2 << 20, 'p'));
    }
    const QString old = makeBundle(dir.path(), "Old.cardexo");
    const QByteArray oldDatabase = readFile(old + "/database.db");

    const struct {
        const char* name;
        std::function<void(const QString&)> copy;
        QString target;
    } cases[] = {
        {"import", [&](const QString& t) { BundleFiles::copyBundle(source, t); },
         dir.filePath("Imported.cardexo")},
        {"export", [&](const QString& t) { BundleFiles::exportBundle(source, t); },
         dir.filePath("Exported.cardexo")},
        {"export over an older copy",
         [&](const QString& t) { BundleFiles::exportBundle(source, t); }, old},
    };
    for (const auto& c : cases) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            const rlimit limit{1 << 20, 1 << 20};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            c.copy(c.target);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status)) << c.name;
        if (c.target == old)
            EXPECT_EQ(readFile(old + "/database.db"), oldDatabase) << c.name;
        else
            EXPECT_FALSE(QFileInfo::exists(c.target)) << c.name;
    }
    // Nothing a later copy would stumble on: it goes through.
    ASSERT_TRUE(BundleFiles::copyBundle(source, dir.filePath("Imported.cardexo")));
    EXPECT_EQ(folderEntries(dir.filePath("Imported.cardexo") + "/images").size(), 9);
}

// The program killed after each file operation of a copy into the library in turn (a bundle
// copied, a bundle taken in from outside): once the start's recovery has run, nothing hidden is
// left beside the bundles, and the copy stands whole under its name or not at all.
TEST(BundleFiles, aCopyIntoTheLibraryKilledAtAnyStepLeavesNothingAfterTheRecovery)
{
    QTemporaryDir dir;
    const QString source = makeBundle(dir.path(), "Books.cardexo");
    librarytest::makeFile(source + "/images", "123");
    const QString library = dir.filePath("Databases");
    QDir().mkpath(library);
    QDir().mkpath(dir.filePath("Cardexo"));
    const CopyJournal journal(dir.filePath("Cardexo/Copies under way"));
    const QString target = library + "/Books Copy.cardexo";
    const struct {
        const char* name;
        std::function<bool()> copy;
    } kinds[] = {
        {"copy", [&] { return BundleFiles::copyBundle(source, target, journal); }},
        {"import", [&] { return BundleFiles::importBundle(source, target, journal); }},
    };
    for (const auto& kind : kinds) {
        FaultPoint::arm(0);
        ASSERT_TRUE(kind.copy()) << kind.name;
        const int steps = FaultPoint::steps();
        FaultPoint::disarm();
        ASSERT_GE(steps, 4) << kind.name;
        const QList<CopyFile> whole = CopyProof::filesOf(target); // as an uncut run leaves it
        LocalSteps::remove(target);
        for (int cut = 1; cut <= steps; ++cut) {
            SCOPED_TRACE(std::string(kind.name) + " cut after step " + std::to_string(cut));
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                FaultPoint::arm(cut, FaultPoint::Mode::Exit);
                kind.copy();
                ::_exit(0);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status));
            TemporaryCopies::removeLeftovers(journal);
            const QStringList left =
                QDir(library).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            EXPECT_TRUE(left.isEmpty() || left == QStringList{"Books Copy.cardexo"})
                << left.join(", ").toStdString();
            if (!left.isEmpty()) {
                EXPECT_EQ(CopyProof::filesOf(target), whole);
            }
            EXPECT_TRUE(journal.pending().isEmpty());
            LocalSteps::remove(target);
        }
    }
}

// An export over an older copy, replayed as a power cut would leave it after each of its file
// operations: the place chosen holds the old copy or the new one, whole, and the source is never
// changed.
TEST(BundleFiles, anExportOutlivesAPowerCutAtAnyStepAndTheNextRunEndsTheSame)
{
    const powercut::RunKind exportOver{
        "an export over an older copy",
        [](const QString& root) {
            powercut::makeCutBundle(root + "/Databases/Books.cardexo", 60, "new");
            powercut::makeCutBundle(root + "/Chosen/Books.cardexo", 40, "old");
        },
        [](const QString& root, const CopyJournal& journal, LocalCopySide&) {
            return BundleFiles::exportBundle(root + "/Databases/Books.cardexo",
                                             root + "/Chosen/Books.cardexo",
                                             journal) == BundleFiles::ExportResult::Exported;
        },
        {"Databases/Books.cardexo", "Chosen/Books.cardexo"}};
    const powercut::Replay result = powercut::replay(exportOver);
    EXPECT_GT(result.states, 10);
    EXPECT_TRUE(result.failures.isEmpty())
        << result.failures.size() << " of " << result.states
        << " states fail, first: " << result.failures.value(0).toStdString();
    RecordProperty("states", result.states);

    // The same renames with nothing flushed: the replay finds the chosen place without a whole
    // copy.
    powercut::RunKind unflushed = exportOver;
    unflushed.run = [](const QString& root, const CopyJournal&, LocalCopySide&) {
        const QString target = root + "/Chosen/Books.cardexo";
        powercut::UnflushedSide side;
        return LocalSteps::remove(target + "_temp") && LocalSteps::remove(target + "_old") &&
               FileCopy::copyTree(root + "/Databases/Books.cardexo", target + "_temp") &&
               side.rename(target, target + "_old") == CopyStep::Done &&
               side.rename(target + "_temp", target) == CopyStep::Done &&
               LocalSteps::remove(target + "_old");
    };
    EXPECT_FALSE(powercut::replay(unflushed).failures.isEmpty());
}

namespace {

// A bundle as a sync tool copies it from a database another program has open: its file, and
// beside it what it has not yet written into the file. `prepare` runs on the open database
// before the copy, `whileOpen` just before it; the copy takes every file of the folder.
QString copiedWhileOpen(const QString& folder, const char* prepare, const char* whileOpen)
{
    const QString live = folder + "/live";
    const QString copy = folder + "/Outside.cardexo";
    QDir().mkpath(live + "/images");
    QDir().mkpath(copy + "/images");
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open((live + "/database.db").toUtf8().constData(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, prepare, nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, whileOpen, nullptr, nullptr, nullptr), SQLITE_OK);
    for (const QString& name : QDir(live).entryList(QDir::Files)) {
        if (!name.endsWith("-shm")) {
            EXPECT_TRUE(QFile::copy(live + "/" + name, copy + "/" + name)) << name.toStdString();
        }
    }
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return copy;
}

struct OutsideJournalCase {
    const char* name;
    const char* journal; // the file beside database.db the copy must carry
    const char* prepare;
    const char* whileOpen;
    const char* expected; // select count(*) from t where b = 'new'
};

// 1,788 rows of 400 bytes: an update of all of them spills to the file before it commits.
#define CARDEXO_ROWS                                                                               \
    "CREATE TABLE t(a INTEGER PRIMARY KEY, b TEXT, pad TEXT);"                                     \
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1788) "              \
    "INSERT INTO t SELECT i, 'new', printf('%400d', i) FROM n;"

const OutsideJournalCase outsideJournalCases[] = {
    {"records only in its write-ahead log", "-wal",
     "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;",
     CARDEXO_ROWS "DELETE FROM t WHERE a > 5;", "5"},
    {"a hot journal", "-journal", "PRAGMA cache_size = 10;" CARDEXO_ROWS,
     "BEGIN; UPDATE t SET b = 'renamed', pad = printf('%400d', -a);", "1788"},
};
#undef CARDEXO_ROWS

} // namespace

// A bundle from outside whose database has records only in its log, or a transaction cut off
// in its journal, comes in as SQLite reads the database: every committed record, nothing of the
// cut-off transaction, the check passing; the source is only read.
TEST(BundleFiles, anImportedBundleTakesWhatItsLogHoldsAndUndoesAHotJournal)
{
    for (const OutsideJournalCase& c : outsideJournalCases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString source = copiedWhileOpen(dir.path(), c.prepare, c.whileOpen);
        ASSERT_TRUE(QFileInfo(source + "/database.db" + c.journal).size() > 0);
        QMap<QString, QByteArray> sourceFiles;
        for (const QString& name : QDir(source).entryList(QDir::Files))
            sourceFiles.insert(name, readFile(source + "/" + name));

        const QString target = dir.filePath("Library/Imported.cardexo");
        QDir().mkpath(dir.filePath("Library"));
        ASSERT_TRUE(BundleFiles::importBundle(source, target, CopyJournal(dir.filePath("j"))));
        EXPECT_EQ(folderEntries(target), QStringList({"database.db", "images"}));
        EXPECT_EQ(firstValue(target, "select count(*) from t where b = 'new'"), c.expected);
        EXPECT_EQ(firstValue(target, "select count(*) from t where b <> 'new'"), "0");
        EXPECT_EQ(firstValue(target, "pragma integrity_check"), "ok");
        for (auto it = sourceFiles.cbegin(); it != sourceFiles.cend(); ++it)
            EXPECT_EQ(readFile(source + "/" + it.key()), it.value()) << it.key().toStdString();
        EXPECT_EQ(QDir(source).entryList(QDir::Files), sourceFiles.keys());
    }
}

TEST(DatabaseReset, eachOptionRunsOnlyItsStatement)
{
    struct Case {
        ResetOptions options;
        const char* groups;
        bool layout;
        const char* adjacent;
    };
    const Case cases[] = {{{true, false, false}, "0", true, "3"},
                          {{false, true, false}, "1", false, "3"},
                          {{false, false, true}, "1", true, "-1"},
                          {{true, true, true}, "0", false, "-1"}};
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString bundle = makeBundle(dir.path(), "Books.cardexo");
        exec(bundle, "CREATE TABLE groups ('name')");
        exec(bundle, "INSERT INTO groups VALUES ('G')");
        exec(bundle, "CREATE TABLE layout_info ('bkg_length')");
        exec(bundle, "INSERT INTO fields_table (field_name, field_type, order_index, adjacent) "
                     "VALUES ('A', 1, 1, 3)");
        EXPECT_TRUE(DatabaseReset::run(bundle, c.options));
        EXPECT_EQ(firstValue(bundle, "select count(*) from groups"), c.groups);
        EXPECT_EQ(firstValue(bundle, "select count(*) from sqlite_master where name = "
                                     "'layout_info'") == "1",
                  c.layout);
        EXPECT_EQ(firstValue(bundle, "select adjacent from fields_table"), c.adjacent);
    }
}

// A window's document is the bundle's one writer: a reset beside it runs nothing.
TEST(DatabaseReset, aBundleAWindowHoldsIsLeftAsItWas)
{
    QTemporaryDir dir;
    const QString bundle = makeBundle(dir.path(), "Books.cardexo");
    exec(bundle, "CREATE TABLE groups ('name')");
    exec(bundle, "INSERT INTO groups VALUES ('G')");
    {
        const OpenBundles::Hold window(bundle);
        EXPECT_FALSE(DatabaseReset::run(bundle, {true, true, true}));
        EXPECT_EQ(firstValue(bundle, "select count(*) from groups"), "1");
    }
    EXPECT_TRUE(DatabaseReset::run(bundle, {true, false, false}));
    EXPECT_EQ(firstValue(bundle, "select count(*) from groups"), "0");
}

TEST(DatabaseReset, aMissingTableHasNothingToReset)
{
    QTemporaryDir dir;
    const QString bundle = makeBundle(dir.path(), "Books.cardexo");
    EXPECT_TRUE(DatabaseReset::run(bundle, {true, true, true})); // no groups, no layout_info
    EXPECT_EQ(firstValue(bundle, "select count(*) from fields_table"), "0");
}

TEST(DatabaseReset, aMissingOrDamagedFileFailsAndIsLeftAsItWas)
{
    QTemporaryDir dir;
    const QString empty = dir.filePath("Empty.cardexo");
    QDir().mkpath(empty);
    EXPECT_FALSE(DatabaseReset::run(empty, {true, false, false}));
    EXPECT_TRUE(folderEntries(empty).isEmpty());

    const QString garbage = dir.filePath("Garbage.cardexo");
    QDir().mkpath(garbage);
    QFile file(garbage + "/database.db");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(2048, 'g'));
    file.close();
    for (const ResetOptions& options :
         {ResetOptions{true, false, false}, ResetOptions{false, true, false},
          ResetOptions{false, false, true}})
        EXPECT_FALSE(DatabaseReset::run(garbage, options));
    EXPECT_EQ(folderEntries(garbage), QStringList{"database.db"});
    EXPECT_EQ(QFileInfo(garbage + "/database.db").size(), 2048);
}

TEST(DatabaseReset, aStatementWaitsForAReadUnderWayToEnd)
{
    QTemporaryDir dir;
    const QString bundle = makeBundle(dir.path(), "Books.cardexo");
    exec(bundle, "INSERT INTO fields_table (field_name, field_type, order_index, adjacent) "
                 "VALUES ('A', 1, 1, 3)");
    // Another connection reads, as the library's picture workers do.
    SqlConnection reader = SQLiteHelper::openDbAtPath(bundle);
    ASSERT_TRUE(SQLiteHelper::executeSql("begin transaction", reader));
    SqlStatement read = SQLiteHelper::prepareSql("select * from fields_table", reader);
    ASSERT_EQ(read.step(), SqlStatement::Step::Row);
    bool resetOk = false;
    std::atomic<bool> waited = false;
    std::thread reset([&] {
        resetOk = DatabaseReset::run(bundle, {false, false, true}, [&] { waited = true; });
    });
    EXPECT_TRUE(testsupport::waitUntil([&] { return waited.load(); }));
    read.finalize();
    SQLiteHelper::executeSql("commit", reader);
    reader.close();
    reset.join();
    EXPECT_TRUE(resetOk);
    EXPECT_EQ(firstValue(bundle, "select adjacent from fields_table"), "-1");
}
