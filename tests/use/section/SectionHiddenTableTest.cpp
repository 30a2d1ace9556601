#include "SectionFixture.h"

#include "DatabaseDocument.h"
#include "RecordTableModel.h"
#include "TestSupport.h"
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
        for (const char* name : {"Eve", "Cy", "Ann", "Dee", "Bob"})
            ids.insert(QString::fromLatin1(name), addRecord(QString::fromLatin1(name)));
        db.setSortingParameters({mainId, 0});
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
        const int column = model->columnOfField(mainId);
        QStringList names;
        for (int row = 0; row < model->rowCount(); ++row)
            names.append(model->index(row, column).data(RecordTableModel::StoredValueRole).toString());
        return names;
    }

    QList<int> tableSelectedRows() const
    {
        QList<int> rows;
        for (const QModelIndex& index : tableWidget()->selectionModel()->selectedRows())
            rows.append(index.row());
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

TEST_P(HiddenTableSteps, theTableShowsExactlyTheListingAndItsSelectionWhenShown)
{
    ASSERT_NO_FATAL_FAILURE(openFive());
    QStringList expected;
    switch (GetParam()) {
    case WhileHidden::Searched:
        search(QStringLiteral("e"));
        expected = {"Dee", "Eve"};
        break;
    case WhileHidden::SearchNarrowed:
        search(QStringLiteral("e"));
        search(QStringLiteral("ee"));
        expected = {"Dee"};
        break;
    case WhileHidden::SearchClearedWithAnotherRowSelected:
        search(QStringLiteral("e"));
        section->selectRows({1});
        search(QString());
        section->selectRows({3});
        expected = {"Ann", "Bob", "Cy", "Dee", "Eve"};
        break;
    case WhileHidden::OrderReversed:
        search(QStringLiteral("e"));
        section->reverseSortOrder();
        expected = {"Eve", "Dee"};
        break;
    case WhileHidden::RecordAddedToTheSearch: {
        search(QStringLiteral("e"));
        ASSERT_GT(document->addRecord(
                      storetest::recordFor(document->store(), {{mainId, "Zed"}}, 3000)),
                  0);
        ASSERT_TRUE(testsupport::waitUntil([&] { return listedNames().size() == 3; }));
        expected = {"Dee", "Eve", "Zed"};
        break;
    }
    case WhileHidden::ShownAndHiddenBefore:
        section->showDBAsTable();
        section->showDBAsCard();
        search(QStringLiteral("b"));
        expected = {"Bob"};
        break;
    }
    ASSERT_EQ(listedNames(), expected);
    const QList<int> selected = section->selectedRows();
    ASSERT_FALSE(selected.isEmpty());

    section->showDBAsTable();
    EXPECT_EQ(tableNames(), expected);
    EXPECT_EQ(tableSelectedRows(), selected);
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
    const char* searched; // after "Ann" became "Annex"
    int stepsLeft;
};

class UndoWhenRecordsLeave : public SectionHiddenTableTest,
                             public ::testing::WithParamInterface<UndoCase> {};

TEST_P(UndoWhenRecordsLeave, stepsOfRecordsThatLeftTheListGoAsTheSearchListsThem)
{
    const UndoCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(openFive());
    QUndoStack* stack = document->undoStack(DatabaseDocument::Section::Use);
    if (c.tableShown)
        section->showDBAsTable();
    // The first row stays first when a search keeps its record: moving to another row would
    // end the history by itself.
    section->selectRows({0});
    if (c.tableShown) {
        RecordTableModel* table = section->recordTableModel();
        ASSERT_TRUE(table->setData(table->index(0, table->columnOfField(mainId)),
                                   QStringLiteral("Annex")));
    } else {
        ASSERT_NO_FATAL_FAILURE(edit(mainId, QStringLiteral("Annex")));
    }
    QApplication::processEvents();
    ASSERT_EQ(storedValue(ids.value("Ann"), mainId), QVariant(QStringLiteral("Annex")));
    ASSERT_EQ(stack->count(), 1);

    search(QString::fromLatin1(c.searched));
    // At once, before anything shows or reads the table.
    EXPECT_EQ(stack->count(), c.stepsLeft);
    QApplication::processEvents();
    EXPECT_EQ(stack->count(), c.stepsLeft);
}

INSTANTIATE_TEST_SUITE_P(
    Views, UndoWhenRecordsLeave,
    ::testing::Values(UndoCase{"cardViewSearchLeavesTheRecordOut", false, "bo", 0},
                      UndoCase{"cardViewSearchKeepsTheRecord", false, "nne", 1},
                      UndoCase{"tableViewSearchLeavesTheRecordOut", true, "bo", 0},
                      UndoCase{"tableViewSearchKeepsTheRecord", true, "nne", 1}),
    [](const ::testing::TestParamInfo<UndoCase>& info) { return std::string(info.param.name); });

} // namespace
