/*
 * Tests OpenSectionState on its own, with no widget, against bundles written into a fresh folder.
 * start() makes the state and attaches a fatal QAbstractItemModelTester to its model. It then
 * fills the list inside model()->reset, reading each bundle through a ClosedBundle and ordering by
 * the state's current sort segment. Each test then drives the state by posting notifications or
 * calling its slots directly. It checks the listed names, entry fields, the stored "Sorting"
 * setting and the signals emitted. SetUp clears "Sorting", so every test starts from the default
 * order unless it stores one first.
 */
#include "OpenSectionState.h"
#include "DBListModel.h"
#include "LibraryTestSupport.h"
#include "TestSupport.h"

#include "ClosedBundle.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "Settings.h"

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <thread>

using namespace librarytest;

namespace {

// The section's state alone, with the list read from the folder: no widget is made.
class SectionState : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A new folder for each test keeps bundles made by an earlier test out of the list.
        folder = freshDatabasesFolder();
        // Without this, the value stored by the sort-order test would change the order the other
        // tests expect.
        Settings::instance().remove("Sorting");
    }

    OpenSectionState& start()
    {
        state = std::make_unique<OpenSectionState>();
        // The tester is attached before the first reset so it checks the signals of the very first
        // fill; Fatal mode stops the test at the first breach of the model contract.
        tester = std::make_unique<QAbstractItemModelTester>(
            state->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        // The whole rebuild runs within the reset call, so the model reports one reset covering
        // the new list.
        state->model()->reset([this] {
            state->list().rebuild(
                [](const QString& path, const QString& name) {
                    // Each entry gets its own ClosedBundle to read through.
                    ClosedBundle bundle;
                    return LibraryEntryReader::read(bundle, path, name);
                },
                state->sortSegment());
        });
        return *state;
    }

    QStringList listed() const { return state->list().names(); }

    QString folder;
    std::unique_ptr<OpenSectionState> state;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

} // namespace

TEST_F(SectionState, anEditTimeWrittenOnAWorkerReachesItsEntryAndReordersTheList)
{
    // Books is edited at 100 and Films at 200, so the first listing puts Books first.
    const QString books = makeBundle(folder, "Books.cardexo", 1000, 100);
    makeBundle(folder, "Films.cardexo", 1000, 200);
    start();
    ASSERT_EQ(listed(), (QStringList{"Books.cardexo", "Films.cardexo"}));

    // The post comes from another thread, so the state's update is not in place when post returns.
    std::thread worker([books] {
        DBManager db;
        // The sender is a DBManager opened on the Books bundle, and that is what ties the new time
        // to the Books entry.
        ASSERT_TRUE(db.openDBLazy(books));
        NotificationCenter::defaultCenter().post(
            NotificationName::DBEditDate, &db,
            {{NotificationKey::DBEdit, QDateTime::fromSecsSinceEpoch(300)}});
    });
    worker.join();
    // waitUntil polls until the cross-thread update lands. Once Books reads 300, it sorts after
    // Films at 200.
    EXPECT_TRUE(
        testsupport::waitUntil([&] { return state->entryNamed("Books.cardexo")->edited == 300; }));
    EXPECT_EQ(listed(), (QStringList{"Films.cardexo", "Books.cardexo"}));
}

TEST_F(SectionState, aChangedLookIsAppliedAndItsPicturesAskedForAgain)
{
    makeBundle(folder, "Books.cardexo", 1000, 100);
    start();
    QSignalSpy asked(state.get(), &OpenSectionState::lookChanged);
    // Mode 1 is applied to the entry, and exactly one lookChanged asks for its pictures again.
    state->dbBackgroundChanged("Books.cardexo", {{"DBBackgroundMode", 1}});
    EXPECT_EQ(state->entryNamed("Books.cardexo")->backgroundMode, 1);
    ASSERT_EQ(asked.count(), 1);

    // One for a database the library does not hold changes nothing.
    state->dbBackgroundChanged("Gone.cardexo", {{"DBBackgroundMode", 2}});
    EXPECT_EQ(asked.count(), 1);
}

TEST_F(SectionState, picturesOfAnOlderReadAreDropped)
{
    makeBundle(folder, "Books.cardexo", 1000, 100);
    start();
    DBEntry* books = state->entryNamed("Books.cardexo");
    // start() itself leaves a picture request outstanding.
    EXPECT_TRUE(state->picturesPending());
    // older and newer are consecutive counts, and newer is the latest request.
    const int older = ++books->picturesRequest;
    const int newer = ++books->picturesRequest;

    // A reply carrying the older count is ignored: the mode stays 0 and pictures stay pending.
    state->applyPictures({.name = "Books.cardexo", .request = older, .backgroundMode = 2});
    EXPECT_TRUE(state->picturesPending());
    EXPECT_EQ(books->backgroundMode, 0);

    // Only the reply matching the latest count is applied, which sets mode 1 and clears pending.
    state->applyPictures({.name = "Books.cardexo", .request = newer, .backgroundMode = 1});
    EXPECT_FALSE(state->picturesPending());
    EXPECT_EQ(books->backgroundMode, 1);
}

TEST_F(SectionState, aChosenSortOrderReordersAndIsStoredAsTheLogicalNot)
{
    makeBundle(folder, "banana.cardexo", 1000, 100);
    makeBundle(folder, "Apple.cardexo", 1000, 200);
    // Stored 0 gives segment 1, which lists Apple before banana.
    Settings::instance().setValue("Sorting", 0);
    start();
    EXPECT_EQ(state->sortSegment(), 1);
    EXPECT_EQ(listed(), (QStringList{"Apple.cardexo", "banana.cardexo"}));

    // Choosing segment 0 reverses the order and stores 1, the logical not of 0.
    state->sortOrderChanged(0);
    EXPECT_EQ(listed(), (QStringList{"banana.cardexo", "Apple.cardexo"}));
    EXPECT_EQ(Settings::instance().intValue("Sorting"), 1);
}

TEST_F(SectionState, aDatabaseMadeFromAGroupIsAnnouncedByName)
{
    start();
    QSignalSpy made(state.get(), &OpenSectionState::databaseMadeFromGroup);
    // The sender is null; only the name in the payload matters, and it comes out as the signal's
    // first argument.
    NotificationCenter::defaultCenter().post(NotificationName::NewDatabaseCreated, nullptr,
                                             {{NotificationKey::NewDatabaseName, "Recipes"}});
    ASSERT_EQ(made.count(), 1);
    EXPECT_EQ(made.at(0).at(0).toString(), "Recipes");
}
