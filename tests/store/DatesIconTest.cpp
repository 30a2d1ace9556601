/*
 * Tests the store that keeps a database's creation, edit and sync dates and its icon. The fixture
 * opens a new database and appends every DBEditDate notification to `posted`, so each test can
 * count what a setter announced. Clock::setOverride pins the time the store reads when it stamps a
 * row, and each test sets it back to nullptr so later code sees the real clock.
 */
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "StoreFixture.h"

#include "Clock.h"

#include <QDir>

using namespace storetest;

namespace {

// Opens a fresh database before each test and collects the edit-date notifications it posts.
class DatesTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        openNew();
        // The observer captures `this`, so TearDown removes it by this token before the fixture
        // and its `posted` list are destroyed.
        token = NotificationCenter::defaultCenter().addObserver(
            NotificationName::DBEditDate, nullptr,
            [this](const Notification& n) { posted.append(n); });
    }
    void TearDown() override { NotificationCenter::defaultCenter().removeObserver(token); }

    int token = 0;
    QList<Notification> posted;
};

// Turns whole seconds since the epoch into a UTC time, so at(0) is the epoch itself and at(7000)
// is 7000 seconds after it.
QDateTime at(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

} // namespace

TEST_F(DatesTest, aDatabaseNeverEditedOrSynced)
{
    Clock::setOverride([] { return 5000.5; });
    ASSERT_TRUE(db.datesAndIcon().createGeneralInfoTable());
    Clock::setOverride(nullptr);
    // getDates answers creation, edit and sync in that order, with -1 for a date never set; the
    // creation time comes from the pinned clock when the table is created.
    EXPECT_EQ(db.datesAndIcon().getDates(), QList<double>({5000.5, -1, -1}));
    // The QDateTime getters answer the epoch, not an invalid time, for a date never set.
    EXPECT_EQ(db.datesAndIcon().editDate(), at(0));
    EXPECT_EQ(db.datesAndIcon().syncDate(), at(0));
    // 5000.5 seconds reads back as 5000500 milliseconds, so the fraction of a second survives.
    EXPECT_EQ(db.datesAndIcon().creationDate().toMSecsSinceEpoch(), 5000500);
}

TEST_F(DatesTest, stampingTheEditTimePostsOnlyWhatWasWritten)
{
    ASSERT_TRUE(db.datesAndIcon().createGeneralInfoTable());
    EXPECT_TRUE(db.datesAndIcon().setEditDate(at(7000)));
    // One notification for one write, sent by the database and carrying the new time under
    // "DBEdit".
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted.first().sender, &db);
    EXPECT_EQ(posted.first().userInfo.value("DBEdit").toDateTime(), at(7000));
    EXPECT_EQ(db.datesAndIcon().getDates().at(1), 7000);

    // Clearing the edit date succeeds without a notification; getDates reports -1 although the
    // column holds 0.
    EXPECT_TRUE(db.datesAndIcon().setEditDate(QDateTime()));
    EXPECT_EQ(posted.size(), 1);
    EXPECT_EQ(db.datesAndIcon().getDates().at(1), -1);
    EXPECT_EQ(query(bundle, "SELECT edit FROM general_info").toDouble(), 0);

    EXPECT_TRUE(db.datesAndIcon().setSyncDate(at(8000)));
    EXPECT_TRUE(db.datesAndIcon().setCreationDate(at(100)));
    EXPECT_EQ(db.datesAndIcon().getDates(), QList<double>({100, -1, 8000}));
    EXPECT_EQ(db.datesAndIcon().syncDate(), at(8000));

    // A manager whose file lies in a folder that does not exist: the setter fails, nothing is
    // posted and every date reads -1.
    DBManager unopenable;
    unopenable.openDBLazy(QDir(dir->path()).filePath("Missing/Gone.cardexo"));
    EXPECT_FALSE(unopenable.datesAndIcon().setEditDate(at(9000)));
    EXPECT_EQ(posted.size(), 1);
    EXPECT_EQ(unopenable.datesAndIcon().getDates(), QList<double>({-1, -1, -1}));
}

TEST_F(DatesTest, theIcon)
{
    const QImage fallback = testPicture(4, 4, Qt::green);
    DatesAndIconStore::setDefaultIcon(fallback);
    // Before any icon row exists, the default icon set above is answered.
    EXPECT_EQ(db.datesAndIcon().getIcon(), fallback); // no icon table yet
    EXPECT_FALSE(db.datesAndIcon().getIconDate().isValid());

    Clock::setOverride([] { return 6000.0; });
    // A null image is still stored, and its row is stamped with the pinned clock, 6000 seconds.
    ASSERT_TRUE(db.datesAndIcon().setIcon(QImage()));
    EXPECT_TRUE(db.datesAndIcon().getIcon().isNull());
    EXPECT_EQ(db.datesAndIcon().getIconDate(), at(6000));

    ASSERT_TRUE(db.datesAndIcon().setIcon(testPicture(32, 32, Qt::blue)));
    Clock::setOverride(nullptr);
    const QImage icon = db.datesAndIcon().getIcon();
    EXPECT_EQ(icon.size(), QSize(32, 32));
    EXPECT_EQ(QColor(icon.pixel(5, 5)), QColor(Qt::blue));
    const QByteArray stored = query(bundle, "SELECT img FROM icon").toByteArray();
    // The stored blob must begin with one of TIFF's two byte-order headers.
    EXPECT_TRUE(stored.startsWith("II*") || stored.startsWith("MM"));
    // The length column records the blob's size in bytes.
    EXPECT_EQ(query(bundle, "SELECT length FROM icon").toLongLong(), stored.size());

    DBManager unopenable;
    unopenable.openDBLazy(QDir(dir->path()).filePath("Missing/Gone.cardexo"));
    EXPECT_EQ(unopenable.datesAndIcon().getIcon(), fallback);
    EXPECT_FALSE(unopenable.datesAndIcon().setIcon(QImage()));
    // The default icon is static, so it is reset for the tests that follow.
    DatesAndIconStore::setDefaultIcon(QImage());
}
