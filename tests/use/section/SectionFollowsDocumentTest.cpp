/*
 * Checks that the Use section follows writes made straight through DatabaseDocument. Added,
 * deleted and changed records, new groups and renames, and new fields must reach the card list,
 * table, form and groups bar with no reload. Each test starts with Ann (created 1000) and Bob
 * (created 2000) open, with row 1, Bob, selected. Signal spies check that the models report
 * inserts, removals and data changes rather than resets. Helpers read each view back on its own,
 * and several tests check that the selection and shown record stay with their record as rows move.
 */
#include "SectionFixture.h"

#include "CardListModel.h"
#include "DatabaseDocument.h"
#include "FieldEditor.h"
#include "GroupsBarButton.h"
#include "GroupsBarController.h"
#include "GroupsBarView.h"
#include "RecordTableModel.h"
#include "TestSupport.h"
#include "UseSectionController.h"

#include <QListView>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

namespace sectiontest {
namespace {

// Writes made through the document by anyone reach the open card list, table and groups bar
// with no reload by the writer.
class SectionFollowsDocumentTest : public SectionTest {
protected:
    void SetUp() override
    {
        SectionTest::SetUp();
        ann = addRecord(QStringLiteral("Ann"), {}, 1000);
        bob = addRecord(QStringLiteral("Bob"), {}, 2000);
        ASSERT_NO_FATAL_FAILURE(open());
        // With row 1 selected, every test begins with Bob shown in the form.
        section->selectRows({1});
    }

    QStringList cardNames() const
    {
        QStringList names;
        // The list view's own model is read through the display role, so the names are as drawn.
        const QAbstractItemModel* model = section->cardList()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            names.append(model->index(row, 0).data().toString());
        return names;
    }

    QStringList tableNames() const
    {
        QStringList names;
        const RecordTableModel* model = section->recordTableModel();
        // Table names come from the record behind each row rather than from cell text.
        for (int row = 0; row < model->rowCount(); ++row)
            names.append(model->recordAt(row)->value(mainId).toString());
        return names;
    }

    QStringList tableHeaders() const
    {
        QStringList headers;
        const RecordTableModel* model = section->recordTableModel();
        for (int column = 0; column < model->columnCount(); ++column)
            headers.append(model->headerData(column, Qt::Horizontal).toString());
        return headers;
    }

    QStringList barTitles() const
    {
        QStringList titles;
        for (GroupsBarButton* button : section->groupsBar()->bar()->items())
            titles.append(button->title());
        return titles;
    }

    qint64 ann = 0, bob = 0;
};

TEST_F(SectionFollowsDocumentTest, aRecordAddedThroughTheDocumentIsInsertedInTheCardListAndTable)
{
    QSignalSpy cardInserts(section->cardListModel(), &QAbstractItemModel::rowsInserted);
    QSignalSpy tableInserts(section->recordTableModel(), &QAbstractItemModel::rowsInserted);
    // A reset would redraw the list too. Its absence shows the add was reported as one insert.
    QSignalSpy cardResets(section->cardListModel(), &QAbstractItemModel::modelReset);
    const qint64 cy =
        document->addRecord(storetest::recordFor(document->store(), {{mainId, "Cy"}}, 3000));
    ASSERT_GT(cy, 0);

    // The update may arrive through the event loop, so the test waits for the third row.
    ASSERT_TRUE(testsupport::waitUntil([&] { return cardNames().size() == 3; }));
    EXPECT_EQ(cardNames(), (QStringList{"Ann", "Bob", "Cy"}));
    EXPECT_EQ(tableNames(), (QStringList{"Ann", "Bob", "Cy"}));
    EXPECT_EQ(cardInserts.size(), 1);
    EXPECT_EQ(tableInserts.size(), 1);
    EXPECT_TRUE(cardResets.isEmpty());
    // The selection stays on its record.
    EXPECT_EQ(section->selectedRows(), QList<int>{1});
    EXPECT_EQ(shownRecordId(), bob);
}

TEST_F(SectionFollowsDocumentTest, aRecordAddedThroughTheDocumentAppearsInTheShownTable)
{
    section->showDBAsTable();
    ASSERT_GE(document->addRecord(storetest::recordFor(document->store(), {{mainId, "Cy"}}, 3000)),
              0);
    // The widget is found by object name, which checks the table the user sees and not only its
    // model.
    auto* table = section->view()->findChild<QTableView*>(QStringLiteral("recordTable"));
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] { return table->model()->rowCount() == 3; }));
    // Cy, created last, is row 2.
    EXPECT_EQ(table->model()->index(2, 0).data(RecordTableModel::StoredValueRole).toString(),
              QStringLiteral("Cy"));
}

TEST_F(SectionFollowsDocumentTest, aRecordDeletedThroughTheDocumentLeavesTheCardListAndTable)
{
    QSignalSpy cardRemovals(section->cardListModel(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy tableRemovals(section->recordTableModel(), &QAbstractItemModel::rowsRemoved);
    // Ann is row 0 and not selected, so Bob must stay shown.
    ASSERT_TRUE(document->deleteRecords({ann}));

    ASSERT_TRUE(testsupport::waitUntil([&] { return cardNames().size() == 1; }));
    EXPECT_EQ(cardNames(), QStringList{"Bob"});
    EXPECT_EQ(tableNames(), QStringList{"Bob"});
    EXPECT_EQ(cardRemovals.size(), 1);
    EXPECT_EQ(tableRemovals.size(), 1);
    EXPECT_EQ(shownRecordId(), bob);
}

TEST_F(SectionFollowsDocumentTest, aRecordChangedThroughTheDocumentIsDrawnAgain)
{
    QSignalSpy cardChanges(section->cardListModel(), &QAbstractItemModel::dataChanged);
    QSignalSpy tableChanges(section->recordTableModel(), &QAbstractItemModel::dataChanged);
    ASSERT_TRUE(document->modifyRecordFields(
        {mainId}, storetest::changeFor(document->store(), {{mainId, "Anna"}}), ann));
    // There is no wait: the new name must show once modifyRecordFields returns.
    EXPECT_EQ(cardNames().first(), QStringLiteral("Anna"));
    ASSERT_FALSE(cardChanges.isEmpty());
    // Ann is row 0 in both models, so the first dataChanged must point there.
    EXPECT_EQ(cardChanges.first().first().value<QModelIndex>().row(), 0);
    ASSERT_FALSE(tableChanges.isEmpty());
    EXPECT_EQ(tableChanges.first().first().value<QModelIndex>().row(), 0);
}

TEST_F(SectionFollowsDocumentTest, severalPickedRecordsStayPickedWhenAChangeIsFollowed)
{
    const qint64 cy =
        document->addRecord(storetest::recordFor(document->store(), {{mainId, "Cy"}}, 3000));
    ASSERT_TRUE(testsupport::waitUntil([&] { return cardNames().size() == 3; }));
    // Ann and Bob are picked, while Cy in row 2 is the record that changes.
    section->selectRows({0, 1});
    ASSERT_TRUE(document->modifyRecordFields(
        {mainId}, storetest::changeFor(document->store(), {{mainId, "Cyd"}}), cy));
    ASSERT_TRUE(document->createGroup(QStringLiteral("Work"), {}, 0));
    // Queued updates run before the selection is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(section->selectedRows(), (QList<int>{0, 1}));
}

TEST_F(SectionFollowsDocumentTest, groupsMadeAndRenamedThroughTheDocumentReachTheGroupsBar)
{
    ASSERT_TRUE(document->createGroup(QStringLiteral("Work"), {}, 0));
    // All is always the first bar item.
    EXPECT_EQ(barTitles(), (QStringList{"All", "Work"}));
    ASSERT_TRUE(document->createGroup(QStringLiteral("Home"),
                                      {document->store().records().recordDataForID(bob)}, 1));
    // The first group is Work, which becomes Job while Home stays second.
    ASSERT_TRUE(document->renameGroup(document->store().groupTable().groups().at(0),
                                      QStringLiteral("Job")));
    EXPECT_EQ(barTitles(), (QStringList{"All", "Job", "Home"}));
    // The bar's selection stays on All through the adds and the rename.
    EXPECT_EQ(section->groupsBar()->bar()->selectedItem(), 0);
}

TEST_F(SectionFollowsDocumentTest, aFieldAddedThroughTheDocumentIsAColumnOfTheOpenTable)
{
    section->showDBAsTable();
    QSignalSpy cardChanges(section->cardListModel(), &QAbstractItemModel::dataChanged);
    ASSERT_GT(document->addField(QStringLiteral("Notes"), FieldType::SmallText, QVariantList{}), 0);
    EXPECT_TRUE(tableHeaders().contains(QStringLiteral("Notes")));
    // Adding a field also redraws the card list's rows.
    EXPECT_FALSE(cardChanges.isEmpty());
    // The records in memory have the new field's value, as a new read would give it.
    EXPECT_EQ(document->store().records().recordDataForID(ann)->value(
                  document->store().structure().dbStructure().last().id),
              QVariant(QString()));
}

TEST_F(SectionFollowsDocumentTest, aChangeOfTheShownRecordByAnotherWriterShowsInTheFormAndTable)
{
    ASSERT_EQ(shownRecordId(), bob);
    ASSERT_TRUE(document->modifyRecordFields(
        {mainId}, storetest::changeFor(document->store(), {{mainId, "Bobby"}}), bob));
    // Bob is the shown record, so the form's editor takes the new name.
    EXPECT_EQ(editor(mainId)->text(), QStringLiteral("Bobby"));
    EXPECT_EQ(tableNames(), (QStringList{"Ann", "Bobby"}));
    EXPECT_EQ(section->selectedRows(), QList<int>{1});
}

TEST_F(SectionFollowsDocumentTest, aRecordAddedThatTheSearchHidesStaysUnlistedAndTheSelectionStays)
{
    section->setSortField(mainId);
    // Sorted by name, the search for "bo" leaves only Bob listed.
    host->search->setText(QStringLiteral("bo"));
    section->startSearch();
    ASSERT_EQ(cardNames(), QStringList{"Bob"});
    ASSERT_EQ(shownRecordId(), bob);

    ASSERT_GE(document->addRecord(storetest::recordFor(document->store(), {{mainId, "Cy"}}, 3000)),
              0);
    // Cy does not match "bo", so neither view gains a row.
    EXPECT_EQ(cardNames(), QStringList{"Bob"});
    EXPECT_EQ(tableNames(), QStringList{"Bob"});
    EXPECT_EQ(shownRecordId(), bob);

    // One the search finds is listed in its place, the selection staying on its record.
    ASSERT_GE(document->addRecord(storetest::recordFor(document->store(), {{mainId, "Boa"}}, 3000)),
              0);
    // Boa sorts before Bob, so Bob moves from row 0 to row 1 and the selection moves with him.
    EXPECT_EQ(cardNames(), (QStringList{"Boa", "Bob"}));
    EXPECT_EQ(section->selectedRows(), QList<int>{1});
    EXPECT_EQ(shownRecordId(), bob);
}

TEST_F(SectionFollowsDocumentTest, aRecordAddedByAnotherWriterTakesItsPlaceInTheSortOrder)
{
    section->setSortField(mainId);
    // Reversed name order lists Bob before Ann, and row 1 is Ann.
    section->reverseSortOrder();
    ASSERT_EQ(cardNames(), (QStringList{"Bob", "Ann"}));
    section->selectRows({1});
    ASSERT_EQ(shownRecordId(), ann);

    ASSERT_GE(document->addRecord(storetest::recordFor(document->store(), {{mainId, "Bea"}}, 3000)),
              0);
    // Bea falls between Bob and Ann in descending order, which pushes Ann from row 1 to row 2.
    EXPECT_EQ(cardNames(), (QStringList{"Bob", "Bea", "Ann"}));
    EXPECT_EQ(tableNames(), (QStringList{"Bob", "Bea", "Ann"}));
    EXPECT_EQ(section->selectedRows(), QList<int>{2});
    EXPECT_EQ(shownRecordId(), ann);
}

TEST_F(SectionFollowsDocumentTest,
       aRecordRemovedByAnotherWriterMovesTheSelectionOnlyWhenItWasSelected)
{
    const qint64 cy =
        document->addRecord(storetest::recordFor(document->store(), {{mainId, "Cy"}}, 3000));
    section->selectRows({2});
    ASSERT_EQ(shownRecordId(), cy);

    // Removing Ann from row 0 shifts Cy from row 2 to row 1, and the form still shows Cy.
    ASSERT_TRUE(document->deleteRecords({ann}));
    EXPECT_EQ(cardNames(), (QStringList{"Bob", "Cy"}));
    EXPECT_EQ(section->selectedRows(), QList<int>{1});
    EXPECT_EQ(shownRecordId(), cy);

    // The selected record gone: the one before it.
    ASSERT_TRUE(document->deleteRecords({cy}));
    EXPECT_EQ(cardNames(), QStringList{"Bob"});
    EXPECT_EQ(section->selectedRows(), QList<int>{0});
    EXPECT_EQ(shownRecordId(), bob);
}

TEST_F(SectionFollowsDocumentTest, aFieldAddedThroughTheDocumentIsAnEditorOfTheOpenForm)
{
    const qint64 notes =
        document->addField(QStringLiteral("Notes"), FieldType::SmallText, QVariantList{});
    ASSERT_GT(notes, 0);
    EXPECT_NE(editor(notes), nullptr);
    // The added field leaves the list rows and the selection as they were.
    EXPECT_EQ(cardNames(), (QStringList{"Ann", "Bob"}));
    EXPECT_FALSE(section->selectedRows().isEmpty());
}

} // namespace
} // namespace sectiontest
