/*
 * Checks that the record table, kept hidden while the section shows cards, matches the section's
 * listing and selection once it is shown, and that undo steps of records a search drops are
 * removed. openFive adds five records out of order, sorts them by name and opens the section;
 * search sets the host's search text and starts the search. The table is read through the widget
 * found by object name, via its model's stored-value role and its selection model, rather than
 * through the section's own accessors.
 */
#include "SectionFixture.h"

#include "DatabaseDocument.h"
#include "RecordEditCommand.h"
#include "RecordTableModel.h"
#include "TestSupport.h"
#include "UseCardForm.h"
#include "UseSectionController.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTableView>
#include <QUndoStack>

#include <algorithm>

using sectiontest::SectionTest;

namespace {

// Ann, Bob, Cy, Dee and Eve sorted by name, in the card view: the record table is hidden.
class SectionHiddenTableTest : public SectionTest {
protected:
    void openFive()
    {
        // The records are added out of order, so only the sort by name lists them Ann to Eve.
        for (const char* name : {"Eve", "Cy", "Ann", "Dee", "Bob"})
            ids.insert(QString::fromLatin1(name), addRecord(QString::fromLatin1(name)));
        db.appearance().sortingParameters(); // makes the table with its row
        ASSERT_TRUE(db.appearance().setSortingParameters({mainId, 0}));
        ASSERT_NO_FATAL_FAILURE(open());
    }

    void search(const QString& text)
    {
        host->search->setText(text);
        section->startSearch();
    }

    // The table as the window shows it, read through its widget rather than the section.
    QTableView* tableWidget() const
    {
        return section->view()->findChild<QTableView*>(QStringLiteral("recordTable"));
    }

    QStringList tableNames() const
    {
        const auto* model = qobject_cast<const RecordTableModel*>(tableWidget()->model());
        // Reads the stored name through StoredValueRole, so the comparison uses stored values
        // rather than display text.
        const int column = model->columnOfField(mainId);
        QStringList names;
        for (int row = 0; row < model->rowCount(); ++row)
            names.append(
                model->index(row, column).data(RecordTableModel::StoredValueRole).toString());
        return names;
    }

    QList<int> tableSelectedRows() const
    {
        QList<int> rows;
        for (const QModelIndex& index : tableWidget()->selectionModel()->selectedRows())
            rows.append(index.row());
        // Sorted so the comparison does not depend on the order of the selection ranges.
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    QHash<QString, qint64> ids;
};

// --- A hidden table shown after the listing changed ----------------------------------------

enum class WhileHidden {
    Searched,
    SearchNarrowed,
    SearchClearedWithAnotherRowSelected,
    OrderReversed,
    RecordAddedToTheSearch,
    ShownAndHiddenBefore,
};

class HiddenTableSteps : public SectionHiddenTableTest,
                         public ::testing::WithParamInterface<WhileHidden> {};

// Each case changes the listing while the table is hidden; once shown, the table must match the
// listing, the selection and the current row, and must then keep following later searches.
TEST_P(HiddenTableSteps, theTableShowsExactlyTheListingAndItsSelectionWhenShown)
{
    ASSERT_NO_FATAL_FAILURE(openFive());
    QStringList expected;
    switch (GetParam()) {
    case WhileHidden::Searched:
        // "e" leaves Dee and Eve; Ann, Bob and Cy contain no e.
        search(QStringLiteral("e"));
        expected = {"Dee", "Eve"};
        break;
    case WhileHidden::SearchNarrowed:
        search(QStringLiteral("e"));
        // "ee" narrows the listing to Dee alone.
        search(QStringLiteral("ee"));
        expected = {"Dee"};
        break;
    case WhileHidden::SearchClearedWithAnotherRowSelected:
        search(QStringLiteral("e"));
        // Eve, row 1 of the search, is selected; after the search is cleared, row 3, Dee in the
        // full list, is selected instead.
        section->selectRows({1});
        search(QString());
        section->selectRows({3});
        expected = {"Ann", "Bob", "Cy", "Dee", "Eve"};
        break;
    case WhileHidden::OrderReversed:
        search(QStringLiteral("e"));
        // The two matches in reverse order: Eve, then Dee.
        section->reverseSortOrder();
        expected = {"Eve", "Dee"};
        break;
    case WhileHidden::RecordAddedToTheSearch: {
        search(QStringLiteral("e"));
        ASSERT_GT(
            document->addRecord(storetest::recordFor(document->store(), {{mainId, "Zed"}}, 3000)),
            0);
        // The listing updates later, so the test polls until it lists three names.
        ASSERT_TRUE(testsupport::waitUntil([&] { return listedNames().size() == 3; }));
        expected = {"Dee", "Eve", "Zed"};
        break;
    }
    case WhileHidden::ShownAndHiddenBefore:
        section->showDBAsTable();
        // The table is shown and hidden once before the search, so it has already been filled
        // earlier.
        section->showDBAsCard();
        search(QStringLiteral("b"));
        expected = {"Bob"};
        break;
    }
    ASSERT_EQ(listedNames(), expected);
    const RowSelection selected = section->selectedRows();
    // Every case must leave a selection, so the selection comparisons below are meaningful.
    ASSERT_FALSE(selected.isEmpty());

    section->showDBAsTable();
    EXPECT_EQ(tableNames(), expected);
    EXPECT_EQ(tableSelectedRows(), selected);
    // The table's current row must be the first selected row.
    EXPECT_EQ(tableWidget()->currentIndex().row(), selected.first());
    EXPECT_EQ(section->selectedRows(), selected);
    // The table follows the section again once shown.
    search(QStringLiteral("a"));
    EXPECT_EQ(tableNames(), listedNames());
    EXPECT_EQ(tableSelectedRows(), section->selectedRows());
}

INSTANTIATE_TEST_SUITE_P(Steps, HiddenTableSteps,
                         ::testing::Values(WhileHidden::Searched, WhileHidden::SearchNarrowed,
                                           WhileHidden::SearchClearedWithAnotherRowSelected,
                                           WhileHidden::OrderReversed,
                                           WhileHidden::RecordAddedToTheSearch,
                                           WhileHidden::ShownAndHiddenBefore));

// --- When the undo steps of records that left the listing go ---------------------------------

struct UndoCase {
    const char* name;
    bool tableShown;
    // Names the record whose edit goes on the undo stack, by a name from openFive.
    const char* steppedRecord; // the record the step on the stack names
    // The expected undo count once the search lists Ann alone.
    int stepsLeft;             // after a search that lists Ann alone
};

class UndoWhenRecordsLeave : public SectionHiddenTableTest,
                             public ::testing::WithParamInterface<UndoCase> {};

TEST_P(UndoWhenRecordsLeave, stepsOfRecordsThatLeftTheListGoAsTheSearchListsThem)
{
    const UndoCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(openFive());
    if (c.tableShown)
        section->showDBAsTable();
    // Ann stays shown and selected in the first row: nothing but the records leaving the list
    // may end the history.
    section->selectRows({0});
    QUndoStack* stack = document->undoStack(DatabaseDocument::Section::Use);
    const qint64 stepped = ids.value(QString::fromLatin1(c.steppedRecord));
    // Pushes one typing step that sets the stepped record's name to "Other", with its current
    // stored name as the old value.
    RecordEditCommand::push(stack, new RecordEditCommand(section->cardForm().editTarget(), stepped,
                                                         {{mainId, QStringLiteral("Other"),
                                                           storedValue(stepped, mainId)}},
                                                         QStringLiteral("Typing")));
    ASSERT_EQ(stack->count(), 1);

    // "nn" matches Ann alone.
    search(QStringLiteral("nn"));
    ASSERT_EQ(listedNames(), QStringList{"Ann"});
    ASSERT_EQ(section->selectedRows(), QList<int>{0});
    // At once, before anything shows or reads the table.
    EXPECT_EQ(stack->count(), c.stepsLeft);
    QApplication::processEvents();
    // The count must not change once events run either, so nothing later restores or drops the
    // step.
    EXPECT_EQ(stack->count(), c.stepsLeft);
}

// A step for Dee, who leaves the listing, is dropped; a step for Ann, who stays, is kept; both
// hold in the card view and the table view.
INSTANTIATE_TEST_SUITE_P(
    Views, UndoWhenRecordsLeave,
    ::testing::Values(UndoCase{"cardViewStepOfARecordThatLeft", false, "Dee", 0},
                      UndoCase{"cardViewStepOfTheListedRecord", false, "Ann", 1},
                      UndoCase{"tableViewStepOfARecordThatLeft", true, "Dee", 0},
                      UndoCase{"tableViewStepOfTheListedRecord", true, "Ann", 1}),
    [](const ::testing::TestParamInfo<UndoCase>& info) { return std::string(info.param.name); });

} // namespace
