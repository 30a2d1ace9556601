/*
 * Exercises the SQL layer through SQLiteHelper: building clauses, closing connections on failure,
 * reading columns, user versions, creating files, bound text, bundles written without flushes and
 * held connections. Each fixture test starts from a fresh temporary bundle with a table t holding
 * an integer id and untyped columns a and b. The table is made through the fixture's raw exec
 * helper, so the layer under test plays no part in setup. Results are checked with query, which
 * opens its own connection on the bundle, so a value seen there is in the file and not only inside
 * the connection under test.
 */
#include "CopyProof.h"
#include "SQLiteHelper.h"
#include "StoreFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <thread>

using namespace storetest;

namespace {

// Adds a bundle named Sql.cardexo to StoreTest's temporary directory and stores its path in the
// inherited bundle member; UnflushedBundleTest builds on this fixture too.
class SqlLayerTest : public StoreTest {
protected:
    void SetUp() override
    {
        // The base SetUp must run first, because it creates the temporary directory that
        // dir->path() reads.
        StoreTest::SetUp();
        // makeBundle also creates fields_table, data_table and general_info, so t sits beside the
        // store's own tables.
        bundle = makeBundle(dir->path(), QStringLiteral("Sql.cardexo"));
        // Columns a and b have no declared type, so each value keeps the storage class it is
        // given; readersOfColumns mixes NULL, integers, text and reals in them.
        exec(bundle, QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, a, b)"));
    }
};

} // namespace

TEST(SqlClauses, whereAndFieldLists)
{
    // With no conditions the expression is the constant 1, which matches every row.
    EXPECT_EQ(SQLiteHelper::whereExpressionFromConditions(std::nullopt), "1");
    // The fourth member of a condition joins it to the one before, and it is written exactly as
    // given, here a lowercase or.
    const SqlConditions orJoined{{"a", "=", SqlValue::literal("1")},
                                 {"b", "=", SqlValue::literal("2"), "or"}};
    EXPECT_EQ(SQLiteHelper::whereExpressionFromConditions(orJoined), "a = 1 or b = 2");
    SqlCondition second = SqlCondition::fromMap({{"field", "b"}, {"value", "2"}});
    const SqlConditions defaults{SqlCondition::fromMap({{"field", "a"}, {"value", "1"}}), second};
    // Conditions built from a map with no join are joined with an uppercase AND.
    EXPECT_EQ(SQLiteHelper::whereExpressionFromConditions(defaults), "a = 1 AND b = 2");
    // A bound value writes a ? placeholder, so its text reaches SQLite only through binding.
    EXPECT_EQ(SQLiteHelper::whereExpressionFromConditions(
                  SqlConditions{{"a", "=", SqlValue::bound("x")}}),
              "a = ?");

    // With no field list, every column is selected.
    EXPECT_EQ(SQLiteHelper::fieldsListFromArray(std::nullopt), "*");
    // fieldColumn turns a numeric field id into a backtick-quoted identifier, so ids 1 and 2 give
    // `1`, `2`.
    EXPECT_EQ(SQLiteHelper::fieldsListFromArray(
                  QStringList{SQLiteHelper::fieldColumn(1), SQLiteHelper::fieldColumn(2)}),
              "`1`, `2`");
    // An integer is written inline, while a bound value again becomes a placeholder.
    EXPECT_EQ(SQLiteHelper::setExpressionFromFieldsAndValues(
                  {{"a", SqlValue::integer(3)}, {"b", SqlValue::bound("x")}}),
              "a = 3, b = ?");
    // quoted doubles each embedded single quote, so it's becomes 'it''s'.
    EXPECT_EQ(SqlValue::quoted("it's").sqlText(), "'it''s'");
}

TEST_F(SqlLayerTest, failedUpdateInsideATransactionLeavesNothingOfIt)
{
    exec(bundle, "INSERT INTO t (id, a) VALUES (1, 'old')");
    const SQLiteHelper::TestHook::TriggersRun triggersRun; // the file refuses through a trigger
    // RAISE(ABORT) in a BEFORE UPDATE trigger fails only the current statement and leaves SQLite's
    // transaction open with its earlier changes, so only the layer's handling of the failure can
    // discard them.
    exec(bundle, "CREATE TRIGGER refuse BEFORE UPDATE ON t WHEN NEW.b = 'bad' "
                 "BEGIN SELECT RAISE(ABORT, 'refused'); END");

    // The insert of row 2 and the change to row 1 both succeed inside this transaction before the
    // failing update.
    SqlConnection db = SQLiteHelper::beginTransactionForDbAtPath(bundle);
    ASSERT_TRUE(db);
    ASSERT_TRUE(SQLiteHelper::insertRecordsInTable(
        "t", {"id", "a"}, {SqlValue::integer(2), SqlValue::bound("new")}, db));
    ASSERT_TRUE(SQLiteHelper::updateRecordWithID(1, "t", "a", SqlValue::bound("changed"), db));
    // Setting b to 'bad' fires the trigger.
    EXPECT_FALSE(SQLiteHelper::updateRecordWithID(1, "t", "b", SqlValue::bound("bad"), db));
    EXPECT_FALSE(db.isOpen()); // the failure closed it
    // Commit on the closed connection reports failure and commits nothing.
    EXPECT_FALSE(SQLiteHelper::commitTransactionForDatabase(db));

    // From a separate connection, neither row 2 nor the change to row 1 is there: the count stays
    // 1 and a still reads old.
    EXPECT_EQ(query(bundle, "SELECT count(*) FROM t").toLongLong(), 1);
    EXPECT_EQ(query(bundle, "SELECT a FROM t WHERE id = 1").toString(), "old");
}

TEST_F(SqlLayerTest, everyFailingOperationClosesItsConnection)
{
    // Each lambda drives one kind of operation into an SQLite error on a fresh connection, and
    // returns whether that operation reported success.
    const auto failures = std::initializer_list<std::function<bool(SqlConnection&)>>{
        [](SqlConnection& db) {
            // This statement fails at prepare time, on syntax.
            return bool(SQLiteHelper::prepareSql("select nonsense from", db));
        },
        [](SqlConnection& db) { return SQLiteHelper::executeSql("drop table missing", db); },
        [](SqlConnection& db) {
            return SQLiteHelper::insertRecordsInTable("missing", {"a"}, {SqlValue::integer(1)}, db);
        },
        [](SqlConnection& db) { return SQLiteHelper::deleteRecordWithID(1, "missing", db); },
        [](SqlConnection& db) {
            // columnsOfTable succeeds on t first, so the failure comes from the second statement,
            // a duplicate primary key within one insert.
            return SQLiteHelper::columnsOfTable("t", db).has_value() &&
                   SQLiteHelper::executeSql("insert into t (id) values (1), (1)", db);
        },
    };
    for (const auto& fail : failures) {
        SqlConnection db = SQLiteHelper::openDbAtPath(bundle);
        ASSERT_TRUE(db);
        EXPECT_FALSE(fail(db));
        // Every kind of failure must leave its connection closed, including the case where an
        // earlier call on it succeeded.
        EXPECT_FALSE(db.isOpen());
        // Nothing touches a closed connection.
        EXPECT_FALSE(SQLiteHelper::prepareSql("select 1", db));
    }
    // A default-constructed statement was never prepared, and finalizing it reports false.
    SqlStatement none;
    EXPECT_FALSE(SQLiteHelper::finalizeStatement(none));
}

TEST_F(SqlLayerTest, readersOfColumns)
{
    // Row 1 holds NULL and 2.9, row 2 holds 0 and -1.0, and row 3 holds 'x' and 1e9.
    exec(bundle, "INSERT INTO t (id, a, b) VALUES (1, NULL, 2.9), (2, 0, -1.0), (3, 'x', 1e9)");
    SqlConnection db = SQLiteHelper::openDbAtPath(bundle);
    SqlStatement s =
        SQLiteHelper::prepareSelectSqlInTable("t", QStringList{"a", "b"}, std::nullopt, db);
    ASSERT_TRUE(s);

    ASSERT_EQ(s.step(), SqlStatement::Step::Row);
    // A NULL reads as an empty string, an invalid date and no data.
    EXPECT_EQ(SQLiteHelper::stringFromColumn(0, s), "");
    EXPECT_FALSE(SQLiteHelper::dateFromColumn(0, s).isValid());
    EXPECT_FALSE(SQLiteHelper::dataFromColumn(0, s).has_value());
    // The real 2.9 reads as 2, so the fraction is dropped, not rounded.
    EXPECT_EQ(SQLiteHelper::longNumberFromColumn(1, s), QVariant(qint64(2)));

    ASSERT_EQ(s.step(), SqlStatement::Step::Row);
    // An integer 0 in column a does not read as a valid date either.
    EXPECT_FALSE(SQLiteHelper::dateFromColumn(0, s).isValid());
    EXPECT_EQ(SQLiteHelper::longNumberFromColumn(1, s), QVariant(qint64(-1)));

    ASSERT_EQ(s.step(), SqlStatement::Step::Row);
    EXPECT_EQ(SQLiteHelper::stringFromColumn(0, s), "x");
    // A real reads as a date counted in seconds from the epoch, so 1e9 gives 1000000000.
    EXPECT_EQ(SQLiteHelper::dateFromColumn(1, s).toSecsSinceEpoch(), 1000000000);
    // After the three rows the statement reports Done, not Failed.
    EXPECT_EQ(s.step(), SqlStatement::Step::Done);
}

TEST_F(SqlLayerTest, userVersionsAndTheRealKind)
{
    const QString fresh = QDir(dir->path()).filePath("Fresh.cardexo");
    // createDbAtPath needs the bundle folder to exist, so it is made first.
    QDir().mkpath(fresh);
    SqlConnection db = SQLiteHelper::createDbAtPath(fresh);
    ASSERT_TRUE(db);
    // A newly created database starts at user version 0.
    EXPECT_EQ(SQLiteHelper::userVersionForDatabase(db), 0);
    // A negative version is stored and read back unchanged.
    EXPECT_TRUE(SQLiteHelper::setUserVersion(-3, db));
    EXPECT_EQ(SQLiteHelper::userVersionForDatabase(db), -3);

    SqlConnection t = SQLiteHelper::openDbAtPath(bundle);
    // The row is inserted through another connection after t was opened, and the update still
    // finds it.
    exec(bundle, "INSERT INTO t (id) VALUES (1)");
    // The real 1.23456789 is expected back as exactly the double 1.234568, six places after the
    // point.
    ASSERT_TRUE(SQLiteHelper::updateRecordWithID(1, "t", "a", SqlValue::real(1.23456789), t));
    EXPECT_EQ(query(bundle, "SELECT a FROM t").toDouble(), 1.234568);
}

TEST_F(SqlLayerTest, onlyCreatingMakesTheFileAndOnlyInAnExistingFolder)
{
    const QString empty = QDir(dir->path()).filePath("Empty.cardexo");
    QDir().mkpath(empty);
    // Neither open form creates database.db in an empty bundle folder, as the check after them
    // shows.
    EXPECT_FALSE(SQLiteHelper::openDbAtPath(empty));
    EXPECT_FALSE(SQLiteHelper::beginTransactionForDbAtPath(empty));
    EXPECT_FALSE(QFileInfo::exists(empty + "/database.db"));

    SqlConnection db = SQLiteHelper::createDbAtPath(empty);
    ASSERT_TRUE(db);
    EXPECT_TRUE(QFileInfo::exists(empty + "/database.db"));
    // The created database is empty, because creating it does not make the store's fields_table.
    EXPECT_FALSE(SQLiteHelper::prepareSql("select * from fields_table", db));

    const QString missing = QDir(dir->path()).filePath("Missing/Nothing.cardexo");
    // Creation does not make missing parent folders.
    EXPECT_FALSE(SQLiteHelper::createDbAtPath(missing));
    EXPECT_FALSE(SQLiteHelper::openDbAtPath(missing));
    // An empty path fails both to open and to create.
    EXPECT_FALSE(SQLiteHelper::openDbAtPath(QString()));
    EXPECT_FALSE(SQLiteHelper::createDbAtPath(QString()));
}

TEST_F(SqlLayerTest, aReadErrorIsNotTheEndOfTheRows)
{
    exec(bundle, "INSERT INTO t (id) VALUES (1), (2), (3)");
    SqlConnection db = SQLiteHelper::openDbAtPath(bundle);
    // abs() of the smallest integer fails at run time, on the second row.
    SqlStatement s = SQLiteHelper::prepareSql(
        "SELECT CASE WHEN id = 2 THEN abs(-9223372036854775807 - 1) ELSE id END FROM t", db);
    ASSERT_TRUE(s);
    // The first row comes back; the error on the second row comes back as Failed and closes the
    // connection like any other failure.
    EXPECT_EQ(s.step(), SqlStatement::Step::Row);
    EXPECT_EQ(s.step(), SqlStatement::Step::Failed);
    EXPECT_FALSE(db.isOpen());
}

TEST_F(SqlLayerTest, boundTextsAreStoredExactly)
{
    exec(bundle, "INSERT INTO t (id) VALUES (1)");
    // The text holds a quote, a closing parenthesis and a second statement.
    const QString hostile = "O'Brien'); DROP TABLE t; --";
    SqlConnection db = SQLiteHelper::openDbAtPath(bundle);
    // Bound through a placeholder, the text is stored as data, and the statement inside it does
    // not run: t is still there to read.
    ASSERT_TRUE(SQLiteHelper::updateRecordWithID(1, "t", "a", SqlValue::bound(hostile), db));
    // The same text bound in a condition matches the stored row.
    EXPECT_TRUE(SQLiteHelper::recordExistsInTable(
        "t", SqlConditions{{"a", "=", SqlValue::bound(hostile)}}, db));
    EXPECT_FALSE(SQLiteHelper::recordExistsInTable(
        "t", SqlConditions{{"a", "=", SqlValue::quoted("other")}}, db));
    // The layer's connection is closed before reading back through query's separate one.
    db.close();
    EXPECT_EQ(query(bundle, "SELECT a FROM t").toString(), hostile);
}

namespace {

// How the connections the store opens on `bundle` flush their commits (SQLite's numbering:
// 0 leaves them to the system).
int synchronousOf(const QString& bundle)
{
    SqlConnection db = SQLiteHelper::openDbAtPath(bundle);
    SqlStatement statement = SQLiteHelper::prepareSql(QStringLiteral("PRAGMA synchronous"), db);
    return statement && statement.step() == SqlStatement::Step::Row
               ? SQLiteHelper::integerFromColumn(0, statement)
               : -1;
}

// The same bundle as written by different callers.
class UnflushedBundleTest : public SqlLayerTest, public ::testing::WithParamInterface<QString> {
protected:
    // Each parameter is a pattern whose %1 becomes the bundle path, so "%1/" gives the same folder
    // with a trailing slash.
    QString spelled() const { return GetParam().arg(bundle); }
};

std::string spellingName(const ::testing::TestParamInfo<QString>& info)
{
    // One name for each of the four spellings, in the order they are given to the suite.
    const char* const names[] = {"asGiven", "slash", "parent", "dot"};
    return names[info.index];
}

} // namespace

TEST_P(UnflushedBundleTest, aMarkedCopyIsWrittenWithoutFlushesAndProvenOnlyOnceDurable)
{
    // A second bundle that is never marked shows that the mark affects only the bundle it names.
    const QString live = makeBundle(dir->path(), QStringLiteral("Live.cardexo"));
    // Its flushing level is the baseline, and it must be above 0 for the later comparisons to mean
    // anything.
    const int flushing = synchronousOf(live);
    ASSERT_GT(flushing, 0);
    ASSERT_TRUE(CopyProof::isSound(bundle));
    {
        // The mark is given through a spelling of the path, but isUnflushed and synchronousOf are
        // asked with the plain path, so every spelling must resolve to the same bundle.
        SQLiteHelper::UnflushedBundle unflushed(spelled());
        EXPECT_TRUE(SQLiteHelper::isUnflushed(bundle));
        EXPECT_EQ(synchronousOf(bundle), 0);
        EXPECT_EQ(synchronousOf(live), flushing) << "a live database always flushes";
        // A write made while flushes are off leaves the copy neither sound nor whole.
        exec(bundle, "INSERT INTO t (id, a) VALUES (1, 'written')");
        EXPECT_FALSE(CopyProof::isSound(bundle)) << "not yet on disk, so not proven";
        EXPECT_FALSE(CopyProof::isWhole(bundle, CopyProof::filesOf(bundle)));

        // makeDurable clears the mark, restores the flushing level of a live bundle and makes the
        // copy provable.
        ASSERT_TRUE(unflushed.makeDurable());
        EXPECT_FALSE(SQLiteHelper::isUnflushed(bundle));
        EXPECT_EQ(synchronousOf(bundle), flushing);
        EXPECT_TRUE(CopyProof::isSound(bundle));
        EXPECT_TRUE(CopyProof::isWhole(bundle, CopyProof::filesOf(bundle)));
    }
    // The row written while flushes were off is kept.
    EXPECT_EQ(query(bundle, "SELECT a FROM t WHERE id = 1").toString(), "written");
}

// A copy cut short before its flush is never proven, nor is one whose flush failed; the next
// copy written there and made durable is.
TEST_P(UnflushedBundleTest, aCopyNeverMadeDurableStaysUnproven)
{
    {
        // Destroyed without makeDurable, so the mark stays on the bundle.
        SQLiteHelper::UnflushedBundle cutShort(spelled());
    }
    EXPECT_TRUE(SQLiteHelper::isUnflushed(bundle));
    EXPECT_FALSE(CopyProof::isSound(bundle));
    EXPECT_EQ(synchronousOf(bundle), 0);

    // Gone.cardexo was never made, so making it durable fails and its mark remains.
    const QString gone = dir->filePath(QStringLiteral("Gone.cardexo"));
    SQLiteHelper::UnflushedBundle failing(gone);
    EXPECT_FALSE(failing.makeDurable());
    EXPECT_TRUE(SQLiteHelper::isUnflushed(gone));

    // A new mark on the same bundle, once made durable, also clears the mark left by the copy cut
    // short.
    SQLiteHelper::UnflushedBundle next(spelled());
    ASSERT_TRUE(next.makeDurable());
    EXPECT_FALSE(SQLiteHelper::isUnflushed(bundle));
    EXPECT_TRUE(CopyProof::isSound(bundle));
    EXPECT_GT(synchronousOf(bundle), 0);
}

// The spellings are the plain path, a trailing slash, a way through the parent folder and back,
// and a trailing /./; the third names the same folder only because the fixture's bundle is called
// Sql.cardexo.
INSTANTIATE_TEST_SUITE_P(Spellings, UnflushedBundleTest,
                         ::testing::Values(QStringLiteral("%1"), QStringLiteral("%1/"),
                                           QStringLiteral("%1/../Sql.cardexo"),
                                           QStringLiteral("%1/./")),
                         spellingName);

namespace {

// What the store's next connection on `bundle` is: its handle, whether a transaction is open,
// the databases attached to it and its cache size.
struct ConnectionState {
    sqlite3* handle = nullptr;
    bool inTransaction = false;
    // Counts only the databases attached beyond main and temp.
    int attached = 0;
    int cacheSize = 0;
};

ConnectionState stateOf(SqlConnection& db)
{
    // sqlite3_get_autocommit returns 0 while a transaction is open.
    ConnectionState state{db.handle(), sqlite3_get_autocommit(db.handle()) == 0};
    // Slots 0 and 1 are main and temp, so attached databases start at index 2, and sqlite3_db_name
    // returns null past the last one.
    while (sqlite3_db_name(db.handle(), 2 + state.attached))
        ++state.attached;
    SqlStatement cache = SQLiteHelper::prepareSql(QStringLiteral("PRAGMA main.cache_size"), db);
    if (cache && cache.step() == SqlStatement::Step::Row)
        state.cacheSize = SQLiteHelper::integerFromColumn(0, cache);
    return state;
}

} // namespace

TEST_F(SqlLayerTest, aHeldConnectionIsLentToEachOperationAndComesBackAsNew)
{
    const QString other = makeBundle(dir->path(), QStringLiteral("Other.cardexo"));
    int defaultCache = 0;
    {
        // This connection is opened before any holder exists, so its cache size is the default to
        // compare against.
        SqlConnection fresh = SQLiteHelper::openDbAtPath(bundle);
        defaultCache = stateOf(fresh).cacheSize;
    }
    // The holder is given a /./ spelling while operations use the plain path, so both must name
    // the same bundle.
    SQLiteHelper::HeldConnection held(QStringLiteral("%1/./").arg(bundle));
    sqlite3* lent = nullptr;
    {
        // An operation that leaves a transaction, an attachment and a cache size behind.
        SqlConnection db = SQLiteHelper::openDbAtPath(bundle);
        ASSERT_TRUE(db);
        // The handle is kept to check that the same connection is lent again.
        lent = db.handle();
        // Leaves row 1 committed, then an attachment, a smaller cache and an open transaction
        // holding row 2.
        ASSERT_TRUE(SQLiteHelper::executeSql(QStringLiteral("BEGIN"), db));
        ASSERT_TRUE(SQLiteHelper::executeSql(QStringLiteral("INSERT INTO t (id) VALUES (1)"), db));
        ASSERT_TRUE(SQLiteHelper::commitTransactionForDatabase(db));
        ASSERT_TRUE(SQLiteHelper::attachForReading(db, other, QStringLiteral("o")));
        ASSERT_TRUE(SQLiteHelper::executeSql(QStringLiteral("PRAGMA main.cache_size = 16"), db));
        ASSERT_TRUE(SQLiteHelper::executeSql(QStringLiteral("BEGIN"), db));
        ASSERT_TRUE(SQLiteHelper::executeSql(QStringLiteral("INSERT INTO t (id) VALUES (2)"), db));
    }
    {
        SqlConnection db = SQLiteHelper::openDbAtPathForThisThread(bundle);
        const ConnectionState state = stateOf(db);
        // The lent handle is the same one, yet it comes back with no transaction, no attachment
        // and the default cache size.
        EXPECT_EQ(state.handle, lent);
        EXPECT_FALSE(state.inTransaction);
        EXPECT_EQ(state.attached, 0);
        EXPECT_EQ(state.cacheSize, defaultCache);
        // One lent already: a connection of its own.
        SqlConnection beside = SQLiteHelper::openDbAtPath(bundle);
        ASSERT_TRUE(beside);
        EXPECT_NE(beside.handle(), lent);
        // So is one of another thread.
        sqlite3* elsewhere = lent;
        std::thread([&] {
            SqlConnection own = SQLiteHelper::openDbAtPath(bundle);
            elsewhere = own.handle();
        }).join();
        EXPECT_NE(elsewhere, lent);
    }
    EXPECT_EQ(query(bundle, "SELECT group_concat(id) FROM t").toString(), "1")
        << "the transaction left open was abandoned";
    // Every operation so far shared a single open of the file.
    EXPECT_EQ(held.opens(), 1);

    // A failure closes it with what its transaction held; the next operation opens it anew.
    {
        // Row 3 goes in, then a duplicate id 1 fails and closes the connection.
        SqlConnection db = SQLiteHelper::beginTransactionForDbAtPath(bundle);
        ASSERT_TRUE(SQLiteHelper::executeSql(QStringLiteral("INSERT INTO t (id) VALUES (3)"), db));
        EXPECT_FALSE(SQLiteHelper::executeSql(QStringLiteral("INSERT INTO t (id) VALUES (1)"), db));
        EXPECT_FALSE(db.isOpen());
    }
    {
        SqlConnection db = SQLiteHelper::openDbAtPath(bundle);
        ASSERT_TRUE(SQLiteHelper::executeSql(QStringLiteral("INSERT INTO t (id) VALUES (4)"), db));
    }
    // Row 3 went with the failed transaction, while row 4 was written by the reopened connection.
    EXPECT_EQ(query(bundle, "SELECT group_concat(id) FROM t").toString(), "1,4");
    // The reopen after the failure is the holder's second open.
    EXPECT_EQ(held.opens(), 2);

    // A file put in its place is the one written next, not the one it replaced.
    const QString file = QDir(bundle).filePath(QStringLiteral("database.db"));
    // Copying and then renaming replaces database.db with a different file at the same path.
    ASSERT_TRUE(QFile::copy(file, file + QStringLiteral("-new")));
    ASSERT_EQ(std::rename(QFile::encodeName(file + QStringLiteral("-new")).constData(),
                          QFile::encodeName(file).constData()),
              0);
    {
        SqlConnection db = SQLiteHelper::openDbAtPath(bundle);
        ASSERT_TRUE(SQLiteHelper::executeSql(QStringLiteral("INSERT INTO t (id) VALUES (5)"), db));
    }
    EXPECT_EQ(query(bundle, "SELECT group_concat(id) FROM t").toString(), "1,4,5");
    // The holder opened again for the new file, and row 5 landed in it, as query reading the path
    // shows.
    EXPECT_EQ(held.opens(), 3);
}

TEST_F(SqlLayerTest, aConnectionLentWhenItsHolderEndsIsClosedWhenGivenBack)
{
    // The holder ends while a connection it lent is still in use; that connection keeps working
    // and can then be closed.
    SqlConnection outlives;
    {
        SQLiteHelper::HeldConnection held(bundle);
        outlives = SQLiteHelper::openDbAtPath(bundle);
        ASSERT_TRUE(outlives);
    }
    EXPECT_TRUE(
        SQLiteHelper::executeSql(QStringLiteral("INSERT INTO t (id) VALUES (1)"), outlives));
    EXPECT_TRUE(outlives.close());
    // A later open, with no holder, writes to the same file, so both rows are there.
    SqlConnection next = SQLiteHelper::openDbAtPath(bundle);
    ASSERT_TRUE(SQLiteHelper::executeSql(QStringLiteral("INSERT INTO t (id) VALUES (2)"), next));
    EXPECT_EQ(query(bundle, "SELECT count(*) FROM t").toLongLong(), 2);
}
