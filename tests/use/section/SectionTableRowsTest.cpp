/*
 * Tests that the sorted record table, watched by Qt's QAbstractItemModelTester in fatal mode,
 * keeps a cell edit in the right record while rows change. SetUp adds Ann, Bob and Cy, sorts by
 * the main field ascending, opens the section as a table and attaches the tester to its model. One
 * parameterized test edits Bob's price, then inserts or deletes a record through the document,
 * before or after Bob. It checks that only row signals came and that typing and Tab still reach
 * Bob. The other adds a record from the first row, with or without an open editor, and follows it
 * as its new name re-sorts it.
 */
#include "SectionFixture.h"

#include "DatabaseDocument.h"
#include "RecordTableModel.h"
#include "TestSupport.h"
#include "UseRecordListViewController.h"
#include "UseSectionController.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

using sectiontest::SectionTest;

namespace {

// Before and After say where the changed record sorts against Bob's row: Abe goes above Ann and
// Zoe below Cy, while the removals delete Ann (above Bob) or Cy (below Bob).
enum class RowChange { InsertedBefore, RemovedBefore, InsertedAfter, RemovedAfter };
// Edited means the first row's price cell has an open editor when Add is pressed; Current means
// the row is only selected.
enum class CellBefore { Current, Edited };

// The record table of Ann, Bob and Cy, sorted by name, under Qt's model tester: rows that come or
// go are put in or taken out, and what the user types stays in the record being edited.
class SectionTableRowsFixture : public SectionTest {
protected:
    void SetUp() override
    {
        SectionTest::SetUp();
        ann = addRecord(QStringLiteral("Ann"));
        bob = addRecord(QStringLiteral("Bob"));
        cy = addRecord(QStringLiteral("Cy"));
        db.appearance().sortingParameters(); // makes the table with its row
        // Sorting 0 is ascending, so the rows are Ann, Bob, Cy and Bob sits at row 1.
        ASSERT_TRUE(db.appearance().setSortingParameters({mainId, 0}));
        ASSERT_NO_FATAL_FAILURE(open());
        section->showDBAsTable();
        table = section->recordTable();
        model = section->recordTableModel();
        // With Fatal reporting, any inconsistent signal or index the model gives while rows come
        // or go fails the test on the spot.
        tester = std::make_unique<QAbstractItemModelTester>(
            model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    }

    void TearDown() override
    {
        // The tester is dropped before the base teardown runs, so it stops watching the model
        // first.
        tester.reset();
        SectionTest::TearDown();
    }

    // Reads the field id of each column from row 0, so the model needs at least one row; gives -1
    // when no column carries the field.
    int columnOf(qint64 fieldId) const
    {
        for (int c = 0; c < model->columnCount(); ++c)
            if (model->index(0, c).data(RecordTableModel::FieldIdRole).toLongLong() == fieldId)
                return c;
        return -1;
    }

    // A linear search by record id; rows move as records sort or come and go, so callers ask again
    // rather than keep an old row.
    int rowOf(qint64 recordId) const
    {
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->recordAt(r)->recId == recordId)
                return r;
        return -1;
    }

    // Null when focus is on no line edit, which the tests read as no editor being open.
    QLineEdit* openEditor() const { return qobject_cast<QLineEdit*>(QApplication::focusWidget()); }

    // A change of rows through the document, as another window or a sync makes it, waited for.
    void changeRows(RowChange change)
    {
        // Taken before the change so that the wait can tell when the model has caught up by
        // exactly one row.
        const int rows = model->rowCount();
        switch (change) {
        case RowChange::InsertedBefore:
        case RowChange::InsertedAfter: {
            const QString name =
                change == RowChange::InsertedBefore ? QStringLiteral("Abe") : QStringLiteral("Zoe");
            // A positive id is taken as the record having been added.
            ASSERT_GT(document->addRecord(
                          storetest::recordFor(document->store(), {{mainId, name}}, 3000)),
                      0);
            // The model is not assumed to change within the call, so this polls until it shows one
            // more row.
            ASSERT_TRUE(testsupport::waitUntil([&] { return model->rowCount() == rows + 1; }));
            break;
        }
        case RowChange::RemovedBefore:
        case RowChange::RemovedAfter:
            ASSERT_TRUE(document->deleteRecords({change == RowChange::RemovedBefore ? ann : cy}));
            ASSERT_TRUE(testsupport::waitUntil([&] { return model->rowCount() == rows - 1; }));
            break;
        }
        // Lets queued view and editor work run before the test looks at the table.
        QApplication::processEvents();
    }

    qint64 ann = 0, bob = 0, cy = 0;
    QTableView* table = nullptr;
    RecordTableModel* model = nullptr;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

// A cell of Bob's is being edited when another record comes or goes through the document.
class SectionTableRowsTest : public SectionTableRowsFixture,
                             public ::testing::WithParamInterface<RowChange> {};

TEST_P(SectionTableRowsTest, rowsComingOrGoingKeepTheNextEditInTheRecordBeingEdited)
{
    section->selectRows({rowOf(bob)});
    const int price = columnOf(priceId);
    const int quantity = columnOf(quantityId);
    ASSERT_GE(price, 0);
    ASSERT_GE(quantity, 0);
    section->recordTableController()->editNextColumn(price - 1, rowOf(bob));
    ASSERT_NE(openEditor(), nullptr);
    ASSERT_EQ(table->currentIndex(), model->index(rowOf(bob), price));
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);

    // Assertions inside the helper only return from it, so this stops the test too when one of
    // them fails.
    ASSERT_NO_FATAL_FAILURE(changeRows(GetParam()));

    // The rows were put in or taken out, not shown anew.
    EXPECT_EQ(inserted.size() + removed.size(), 1);
    // After a modelReset every index is invalid in Qt, so the current cell and the edit would have
    // nothing to hold on to.
    EXPECT_TRUE(resets.isEmpty());
    // The current cell is Bob's still, and so is what is typed and what Tab goes on to.
    EXPECT_EQ(model->recordAt(table->currentIndex().row())->recId, bob);
    // The selection must have followed Bob's row as well, not stayed on its old row number.
    EXPECT_EQ(section->selectedRecords().value(0)->recId, bob);
    QLineEdit* field = openEditor();
    // The row change may close the open editor; it is reopened on the current cell, which has just
    // been checked to be Bob's.
    if (!field) {
        table->edit(table->currentIndex());
        field = openEditor();
    }
    ASSERT_NE(field, nullptr);
    // Selecting first makes the typed 5 replace the old price instead of being appended to it.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("5"));
    QTest::keyClick(field, Qt::Key_Tab);
    QApplication::processEvents();
    QLineEdit* next = openEditor();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(table->currentIndex().column(), quantity);
    EXPECT_EQ(model->recordAt(table->currentIndex().row())->recId, bob);
    QTest::keyClicks(next, QStringLiteral("3"));
    QTest::keyClick(next, Qt::Key_Return);
    QApplication::processEvents();

    EXPECT_DOUBLE_EQ(storedValue(bob, priceId).toDouble(), 5);
    EXPECT_DOUBLE_EQ(storedValue(bob, quantityId).toDouble(), 3);
    // Ann and Cy are checked because a shifted row would have sent the edit to one of them.
    for (const qint64 other : {ann, cy}) {
        EXPECT_NE(storedValue(other, priceId).toDouble(), 5) << other;
        EXPECT_NE(storedValue(other, quantityId).toDouble(), 3) << other;
    }
}

// The user adds a record with the first row selected, the Add button, and its cell being edited
// or not: the new record sorts first, above the selected one.
class SectionTableAddTest : public SectionTableRowsFixture,
                            public ::testing::WithParamInterface<CellBefore> {};

TEST_P(SectionTableAddTest, aRecordAddedInTheSortedTableTakesWhatIsTypedAndTabbedIntoIt)
{
    // Under the name sort, row 0 is Ann.
    section->selectRows({0});
    if (GetParam() == CellBefore::Edited) {
        section->recordTableController()->editNextColumn(columnOf(priceId) - 1, 0);
        ASSERT_NE(openEditor(), nullptr);
    }
    const int rows = model->rowCount();

    // As the Add button does.
    section->commitPendingEdit();
    // The new record has no name yet and so sorts first; its name cell is expected to open for
    // editing at once.
    section->addRecord();
    QApplication::processEvents();
    ASSERT_EQ(model->rowCount(), rows + 1);
    QLineEdit* name = openEditor();
    ASSERT_NE(name, nullptr);
    const QModelIndex cell = table->currentIndex();
    ASSERT_EQ(cell.column(), columnOf(mainId));
    const qint64 added = model->recordAt(cell.row())->recId;
    // The current row must hold a record other than the three made in SetUp.
    ASSERT_FALSE(added == ann || added == bob || added == cy);
    QTest::keyClicks(name, QStringLiteral("Gina"));
    QTest::keyClick(name, Qt::Key_Tab); // Gina is sorted after Cy now
    QApplication::processEvents();
    QLineEdit* next = openEditor();
    ASSERT_NE(next, nullptr);
    // Gina has moved below Cy, yet the current cell has followed the record rather than staying on
    // row 0.
    EXPECT_EQ(model->recordAt(table->currentIndex().row())->recId, added);
    EXPECT_EQ(table->currentIndex().column(), columnOf(priceId));
    QTest::keyClicks(next, QStringLiteral("5"));
    QTest::keyClick(next, Qt::Key_Return);
    QApplication::processEvents();

    EXPECT_EQ(storedValue(added, mainId), QVariant(QStringLiteral("Gina")));
    EXPECT_DOUBLE_EQ(storedValue(added, priceId).toDouble(), 5);
    // None of the older records may have taken the typed name or price.
    for (const qint64 other : {ann, bob, cy}) {
        EXPECT_NE(storedValue(other, priceId).toDouble(), 5) << other;
        EXPECT_NE(storedValue(other, mainId), QVariant(QStringLiteral("Gina"))) << other;
    }
}

// Each case is named edited or current after its parameter.
INSTANTIATE_TEST_SUITE_P(Cells, SectionTableAddTest,
                         ::testing::Values(CellBefore::Current, CellBefore::Edited),
                         [](const ::testing::TestParamInfo<CellBefore>& info) {
                             return info.param == CellBefore::Edited ? "edited" : "current";
                         });

INSTANTIATE_TEST_SUITE_P(Changes, SectionTableRowsTest,
                         ::testing::Values(RowChange::InsertedBefore, RowChange::RemovedBefore,
                                           RowChange::InsertedAfter, RowChange::RemovedAfter),
                         [](const ::testing::TestParamInfo<RowChange>& info) {
                             switch (info.param) {
                             case RowChange::InsertedBefore:
                                 return "insertedBefore";
                             case RowChange::RemovedBefore:
                                 return "removedBefore";
                             case RowChange::InsertedAfter:
                                 return "insertedAfter";
                             case RowChange::RemovedAfter:
                                 return "removedAfter";
                             }
                             // Reached only for a value outside the four enumerators.
                             return "";
                         });

} // namespace
