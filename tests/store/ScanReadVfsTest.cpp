#include "ScanReadVfs.h"
#include "SQLiteHelper.h"
#include "StoreFixture.h"

#include <sqlite3.h>

#include <QList>
#include <QString>

#include <utility>

using namespace storetest;

namespace {

constexpr int kRows = 3000;

class ScanReadVfsTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        bundle = makeBundle(dir->path(), QStringLiteral("Scan.cardexo"));
        exec(bundle, QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, a)"));
        fill(QStringLiteral("first"));
    }
    // Every row's text of about 200 bytes, made of `word`: hundreds of pages in order.
    void fill(const QString& word, SqlConnection* through = nullptr)
    {
        const QString sql =
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE "
                           "i < %1) INSERT OR REPLACE INTO t (id, a) SELECT i, '%2 ' || i || "
                           "printf('%.*c', 180 + i % 40, 'x') FROM n")
                .arg(kRows)
                .arg(word);
        if (through)
            ASSERT_TRUE(SQLiteHelper::executeSql(sql, *through));
        else
            exec(bundle, sql);
    }
    // Every row from the ID `from` on, in one read transaction of `db`.
    static QList<std::pair<qint64, QString>> readAll(SqlConnection& db, qint64 from = 0)
    {
        QList<std::pair<qint64, QString>> rows;
        if (!SQLiteHelper::executeSql(QStringLiteral("BEGIN"), db))
            return rows;
        SqlStatement statement = SQLiteHelper::prepareSql(
            QStringLiteral("SELECT id, a FROM t WHERE id >= %1 ORDER BY rowid").arg(from), db);
        while (statement && statement.step() == SqlStatement::Step::Row)
            rows.append({sqlite3_column_int64(statement.handle(), 0),
                         QString::fromUtf8(reinterpret_cast<const char*>(
                             sqlite3_column_text(statement.handle(), 1)))});
        statement.finalize();
        SQLiteHelper::executeSql(QStringLiteral("COMMIT"), db);
        return rows;
    }
    QList<std::pair<qint64, QString>> readPlainly(qint64 from = 0)
    {
        SqlConnection plain = SQLiteHelper::openDbAtPath(bundle);
        return readAll(plain, from);
    }

    QString bundle;
};

} // namespace

TEST_F(ScanReadVfsTest, aScanReadsWhatAPlainReadReadsInFewerReadsOfTheFile)
{
    ASSERT_NE(ScanReadVfs::name(), nullptr);
    const auto expected = readPlainly();
    ASSERT_EQ(expected.size(), kRows);
    const qint64 pages = query(bundle, QStringLiteral("PRAGMA page_count")).toLongLong();
    ASSERT_GT(pages, 150);

    const long long servedBefore = ScanReadVfs::TestHook::servedAhead();
    const long long readBefore = ScanReadVfs::TestHook::readFromFile();
    SqlConnection scanning = SQLiteHelper::openDbToScanForThisThread(bundle);
    ASSERT_TRUE(scanning);
    EXPECT_EQ(readAll(scanning), expected);
    const long long served = ScanReadVfs::TestHook::servedAhead() - servedBefore;
    const long long read = ScanReadVfs::TestHook::readFromFile() - readBefore;
    EXPECT_GT(served, pages / 2);
    EXPECT_LT(read, pages / 4);
}

// What a connection read ahead is never taken for the file once its lock is let go: a change
// committed meanwhile, by another connection or through its own, in either journal mode (in
// write-ahead-log mode after a checkpoint has written the change into the file itself).
TEST_F(ScanReadVfsTest, aChangeCommittedBetweenTwoReadsIsReadAfterIt)
{
    struct Case {
        const char* journal;
        bool throughItself;
    };
    for (const Case c :
         {Case{"DELETE", false}, Case{"DELETE", true}, Case{"WAL", false}, Case{"WAL", true}}) {
        SCOPED_TRACE(std::string(c.journal) + (c.throughItself ? " itself" : " another"));
        SetUp();
        exec(bundle, QStringLiteral("PRAGMA journal_mode = %1").arg(QLatin1String(c.journal)));
        SqlConnection scanning = SQLiteHelper::openDbToScanForThisThread(bundle);
        ASSERT_TRUE(scanning);
        ASSERT_EQ(readAll(scanning), readPlainly());

        SqlConnection other = SQLiteHelper::openDbAtPath(bundle);
        fill(QStringLiteral("second"), c.throughItself ? &scanning : &other);
        if (QLatin1String(c.journal) == QLatin1String("WAL")) {
            ASSERT_TRUE(
                SQLiteHelper::executeSql(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"), other));
        }
        // The last rows first: their pages were the last read ahead.
        const auto lastAfter = readPlainly(kRows - 20);
        ASSERT_EQ(lastAfter.size(), 21);
        ASSERT_TRUE(lastAfter.constLast().second.startsWith(QLatin1String("second")));
        EXPECT_EQ(readAll(scanning, kRows - 20), lastAfter);
        EXPECT_EQ(readAll(scanning), readPlainly());
    }
}
