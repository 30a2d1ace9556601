/*
 * Exercises `UseSectionController`: listing and selection at load, adding and deleting records,
 * one shared undo history for form and table edits, search and sort, the table view, menu
 * validation, copying pictures when duplicating, reading pictures ahead, and the host's search
 * field and toolbar. Tests seed the store through the fixture's `db` and `addRecord`, open the
 * section, act through section calls, real widget events or the document's Use undo stack, then
 * check the listing and the stored values. Several reopen the bundle with a separate `DBManager`
 * to see what really reached the file. Questions are answered ahead with
 * `Alert::TestHook::pushAnswer`. Tests that spy on picture reads build the section by hand so that
 * the spy exists before `loadDocument`.
 */
#include "SectionFixture.h"

#include "Alert.h"
#include "CardListModel.h"
#include "DatabaseDocument.h"
#include "FieldEditor.h"
#include "FieldValue.h"
#include "FormTextField.h"
#include "MenuCommandTag.h"
#include "Pictures.h"
#include "RecordEditCommand.h"
#include "RecordListState.h"
#include "RecordTableModel.h"
#include "SQLiteHelper.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "TestSupport.h"
#include "TextLineFieldEditor.h"
#include "UseCardForm.h"
#include "UseSectionController.h"
#include "UseSectionState.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QSplitter>
#include <QTableView>
#include <QTest>
#include <QUndoStack>

using sectiontest::SectionTest;

namespace {

// Fixture with five named records and helpers for searching, the undo stack, picture paths and
// table columns; `ids` maps each name to its stored record id.
class SectionControllerTest : public SectionTest {
protected:
    // Ann, Bob, Cy, Dee, Eve: listed in that order by name.
    void openFive()
    {
        // Inserted out of order so the Ann-to-Eve listing can only come from the name sort.
        for (const char* name : {"Eve", "Cy", "Ann", "Dee", "Bob"})
            ids.insert(QString::fromLatin1(name), addRecord(QString::fromLatin1(name)));
        db.appearance().sortingParameters(); // makes the table with its row
        ASSERT_TRUE(db.appearance().setSortingParameters({mainId, 0}));
        open();
    }
    // The five, each with a picture, read into a document by name, without the section yet.
    void readFiveWithPictures()
    {
        // A small solid image gives each record a picture file whose path `pictureOf` can find.
        QImage photo(32, 24, QImage::Format_RGB32);
        photo.fill(Qt::darkCyan);
        for (const char* name : {"Eve", "Cy", "Ann", "Dee", "Bob"})
            ids.insert(
                QString::fromLatin1(name),
                addRecord(QString::fromLatin1(name), {{photoId, FieldValue::pictureValue(photo)}}));
        db.appearance().sortingParameters(); // makes the table with its row
        ASSERT_TRUE(db.appearance().setSortingParameters({mainId, 0}));
        // Unlike `open()`, only the host and the document are made, so a test can create the
        // section itself and attach spies before `loadDocument`.
        host = std::make_unique<sectiontest::TestHost>();
        document = std::make_unique<DatabaseDocument>(bundle);
        ASSERT_TRUE(document->read());
    }
    // The photo field stores a file number, which `imagePath` turns into the path compared against
    // the paths `readingAhead` reports.
    QString pictureOf(const char* name)
    {
        const DBManager& store = document->store();
        return store.imagePath(store.records()
                                   .recordDataForID(ids.value(QString::fromLatin1(name)))
                                   ->value(photoId)
                                   .toLongLong());
    }
    // The stack that both the form and the table push their edit steps to.
    QUndoStack* stack() { return document->undoStack(DatabaseDocument::Section::Use); }
    // Puts the text where the section reads its search and starts the search, without any key
    // event.
    void search(const QString& text)
    {
        host->search->setText(text);
        section->startSearch();
    }

    // Returns the table model column that shows the field, or -1 when none does; callers assert a
    // column was found.
    int tableColumnOf(qint64 fieldId) const
    {
        const RecordTableModel* table = section->recordTableModel();
        for (int column = 0; column < table->columns().size(); ++column)
            if (table->columns().at(column).fieldId == fieldId)
                return column;
        return -1;
    }

    QHash<QString, qint64> ids;
};

TEST_F(SectionControllerTest, loadListsTheRecordsSortedAndShowsTheFirst)
{
    openFive();
    EXPECT_EQ(listedNames(), (QStringList{"Ann", "Bob", "Cy", "Dee", "Eve"}));
    // The first sorted record, not the first stored (Eve), is selected and shown on the form.
    EXPECT_EQ(section->selectedRows(), QList<int>{0});
    EXPECT_EQ(shownRecordId(), ids.value("Ann"));
    EXPECT_TRUE(section->isFormShown());
    EXPECT_EQ(section->recordCountLabel()->text(), QStringLiteral("5 Records"));
    // Row 1 of the card list model is Bob, the second in name order.
    EXPECT_EQ(section->cardListModel()->data(section->cardListModel()->index(1)).toString(),
              QStringLiteral("Bob"));
    EXPECT_EQ(section->recordTableModel()->rowCount(), 5);
    // The host's sorting label shows the field title and an up arrow for ascending.
    EXPECT_EQ(host->sorting->text(), QStringLiteral("Name ▲"));
}

TEST_F(SectionControllerTest, welcomeAndEmptyTextsFollowWhatIsListed)
{
    ASSERT_TRUE(db.records().loadDbData());
    // No records yet, only an empty plain group at position 1.
    ASSERT_TRUE(db.plainGroups().createGroup(QStringLiteral("Empty"), {}, 0));
    open();
    EXPECT_TRUE(
        section->welcomeLabel()->text().startsWith(QStringLiteral("Welcome to database “Test”.")));
    // The table's print title.
    EXPECT_EQ(section->tableDelegate().listViewDatabaseName(), QStringLiteral("Test"));
    EXPECT_EQ(section->recordCountLabel()->text(), QStringLiteral("0 Records"));
    // With nothing listed there is no form to show.
    EXPECT_FALSE(section->isFormShown());
    section->addRecord();
    // Adding one record switches the label to the singular wording.
    EXPECT_EQ(section->recordCountLabel()->text(), QStringLiteral("1 Record "));
    search(QStringLiteral("nothing like it"));
    // A search that finds nothing replaces the welcome text with this message.
    EXPECT_EQ(section->welcomeLabel()->text(), QStringLiteral("No records found."));
    search(QString());
    section->selectGroupPosition(1);
    // An empty group gets its own message, distinct from the search one.
    EXPECT_EQ(section->welcomeLabel()->text(), QStringLiteral("No records in this group."));
}

TEST_F(SectionControllerTest, addingStoresTheDefaultsTheClockAndTheGroupMembership)
{
    addRecord(QStringLiteral("Ann"));
    ASSERT_TRUE(db.records().loadDbData());
    ASSERT_TRUE(db.plainGroups().createGroup(QStringLiteral("Friends"), {}, 0));
    open();
    // Adding happens while the Friends group is listed and a search is typed.
    section->selectGroupPosition(1);
    host->search->setText(QStringLiteral("Ann"));
    // Adding clears the search field, puts the new record in the listed group and shows it.
    section->addRecord();

    ASSERT_EQ(document->store().records().dbData().size(), 2);
    const RecordPtr added = document->store().records().dbData().last();
    EXPECT_EQ(host->search->text(), QString());
    EXPECT_EQ(shownRecordId(), added->recId);
    EXPECT_EQ(section->listedRecords().size(), 1);
    // New records get defaults: -1 for the Choose field, 0 for no picture, and two empty strings
    // for the two-part Met field.
    EXPECT_EQ(storedValue(added->recId, kindId).toLongLong(), -1);
    EXPECT_EQ(storedValue(added->recId, photoId).toLongLong(), 0);
    const QVariantList met = storedValue(added->recId, metId).toList();
    ASSERT_EQ(met.size(), 2);
    EXPECT_TRUE(met[0].toString().isEmpty() && met[1].toString().isEmpty());
    // A second reader opens the bundle from disk, so the checks see what was written, not the
    // section's memory.
    DBManager reader;
    ASSERT_TRUE(reader.openDB(bundle));
    ASSERT_TRUE(reader.records().loadDbData());
    const RecordPtr stored = reader.records().recordDataForID(added->recId);
    ASSERT_TRUE(stored);
    // The creation time must match the expected clock value to a millisecond; `modified` stays 0
    // for a record never edited.
    EXPECT_NEAR(stored->created, 1'700'000'000.25, 0.001);
    EXPECT_EQ(stored->modified, 0);
    // The membership in Friends was stored too.
    ASSERT_EQ(reader.groupTable().groups().size(), 1);
    ASSERT_EQ(reader.groupTable().groups()[0].records.size(), 1);
    EXPECT_EQ(reader.groupTable().groups()[0].records[0]->recId, added->recId);
}

TEST_F(SectionControllerTest, deletingReselectsTheRowBeforeASingleRowElseTheFirst)
{
    openFive();
    // Alerts shown by tests run before in the same process stay in the list.
    const qsizetype alertsBefore = Alert::TestHook::shown().size();
    // Rows to select before deleting, and the one row expected selected afterwards.
    struct Case {
        QList<int> selected;
        int expected;
    };
    // Trace over Ann..Eve: deleting row 3 (Dee) selects row 2 (Cy); deleting rows 0 and 2 (Ann,
    // Cy) selects the first row; with Bob and Eve left, deleting row 0 has no row before it and
    // selects row 0; Eve remains.
    for (const Case& c : {Case{{3}, 2}, Case{{0, 2}, 0}, Case{{0}, 0}}) {
        section->selectRows(c.selected);
        Alert::TestHook::pushAnswer(0);
        section->perform(MenuDeleteRecord);
        EXPECT_EQ(section->selectedRows(), QList<int>{c.expected});
    }
    EXPECT_EQ(listedNames(), QStringList{"Eve"});
    EXPECT_EQ(storedRecordCount(), 1);
    // The second alert of this test is the question asked for the two-row delete.
    const AlertRequest question = Alert::TestHook::shown().at(alertsBefore + 1);
    EXPECT_EQ(question.messageText, QStringLiteral("Are you sure you want to delete 2 records?"));
    EXPECT_EQ(question.buttons, (QStringList{"Delete", "Cancel"}));
}

TEST_F(SectionControllerTest, inAPlainGroupOnlyAnExplicitButtonRemovesOrDeletes)
{
    addRecord(QStringLiteral("Ann"));
    addRecord(QStringLiteral("Bob"));
    addRecord(QStringLiteral("Cy"));
    db.appearance().sortingParameters(); // makes the table with its row
    ASSERT_TRUE(db.appearance().setSortingParameters({mainId, 0}));
    ASSERT_TRUE(db.records().loadDbData());
    // Every record joins Friends, which is listed at position 1.
    ASSERT_TRUE(db.plainGroups().createGroup(QStringLiteral("Friends"), db.records().dbData(), 0));
    open();
    section->selectGroupPosition(1);
    ASSERT_EQ(listedNames(), (QStringList{"Ann", "Bob", "Cy"}));

    section->selectRows({0});
    // -1 stands for a dismissed question: nothing is removed or deleted.
    Alert::TestHook::pushAnswer(-1); // dismissed
    section->deleteRecords();
    EXPECT_EQ(listedNames(), (QStringList{"Ann", "Bob", "Cy"}));
    EXPECT_EQ(storedRecordCount(), 3);
    const AlertRequest question = Alert::TestHook::shown().last();
    // Inside a plain group the question has three buttons: 0 removes from the group, 1 deletes, 2
    // cancels.
    EXPECT_EQ(question.buttons, (QStringList{"Remove from Group", "Delete", "Cancel"}));
    EXPECT_EQ(
        question.messageText,
        QStringLiteral(
            "Do you want to delete the selected record or remove it from the group “Friends”?"));

    // Button 0 only takes Ann out of the group; the store still holds 3 records.
    Alert::TestHook::pushAnswer(0);
    section->deleteRecords();
    EXPECT_EQ(listedNames(), (QStringList{"Bob", "Cy"}));
    EXPECT_EQ(storedRecordCount(), 3);

    // Row 1 is now Cy; button 1 deletes her from the store.
    section->selectRows({1});
    Alert::TestHook::pushAnswer(1);
    section->deleteRecords();
    EXPECT_EQ(listedNames(), QStringList{"Bob"});
    EXPECT_EQ(storedRecordCount(), 2);
}

TEST_F(SectionControllerTest, undoAndRedoWithinOneRecord)
{
    openFive();
    edit(mainId, QStringLiteral("Ann 1"));
    edit(mainId, QStringLiteral("Ann 2"));
    // Each edit is its own undo step.
    ASSERT_EQ(undoCount(), 2);
    stack()->undo();
    EXPECT_EQ(storedValue(ids.value("Ann"), mainId), QVariant(QStringLiteral("Ann 1")));
    // Undo rewrites both the stored value and the editor on the form.
    EXPECT_EQ(editor(mainId)->text(), QStringLiteral("Ann 1"));
    stack()->redo();
    EXPECT_EQ(storedValue(ids.value("Ann"), mainId), QVariant(QStringLiteral("Ann 2")));
    EXPECT_EQ(shownRecordId(), ids.value("Ann"));
}

TEST_F(SectionControllerTest, undoNeverWritesIntoAnotherRecord)
{
    openFive();
    const qint64 ann = ids.value("Ann"), bob = ids.value("Bob");

    // Another record selected by the user.
    edit(mainId, QStringLiteral("Ann 1"));
    // Selecting another record ends the history.
    section->selectRows({1});
    EXPECT_EQ(undoCount(), 0);

    // Deleted through the menu.
    edit(mainId, QStringLiteral("Bob 1"));
    Alert::TestHook::pushAnswer(0);
    section->perform(MenuDeleteRecord);
    EXPECT_EQ(undoCount(), 0);

    // An edit that makes the record leave the search: the form keeps the record, and its step
    // writes into it, the record shown, and into no other.
    search(QStringLiteral("ann"));
    ASSERT_EQ(listedNames(), QStringList{"Ann 1"});
    // The edit makes the record leave the search, so nothing is listed, yet the form keeps Ann and
    // her step remains.
    edit(mainId, QStringLiteral("Zed"));
    EXPECT_TRUE(section->listedRecords().isEmpty());
    EXPECT_EQ(shownRecordId(), ann);
    EXPECT_EQ(undoCount(), 1);
    stack()->undo(); // the search finds it again
    EXPECT_EQ(storedValue(ann, mainId), QVariant(QStringLiteral("Ann 1")));
    EXPECT_EQ(listedNames(), QStringList{"Ann 1"});
    EXPECT_EQ(shownRecordId(), ann);
    // The step is made again so that clearing the search has a history to end.
    edit(mainId, QStringLiteral("Zed"));
    // Another search ends the history.
    search(QString());
    EXPECT_EQ(undoCount(), 0);

    // A group switch.
    section->selectRows({0});
    edit(mainId, QStringLiteral("Cy 1"));
    // Even selecting position 0, which is already listed, ends the history.
    section->selectGroupPosition(0);
    EXPECT_EQ(undoCount(), 0);

    // A step of another record that is still on the stack writes nothing, says so, and stays
    // to be undone once its record is shown.
    const qint64 shown = shownRecordId();
    // Picks a record that is not on the form: Dee if Ann is shown, else Ann.
    const qint64 other = shown == ann ? ids.value("Dee") : ann;
    const QVariant otherBefore = storedValue(other, mainId);
    // A step aimed at the other record, whose old value is that record's current value, so any
    // write by the undo would show as a change.
    RecordEditCommand::push(
        stack(), new RecordEditCommand(section->cardForm().editTarget(), other,
                                       {{mainId, QStringLiteral("Intruder"), otherBefore}},
                                       QStringLiteral("Typing")));
    const int alertsBefore = int(Alert::TestHook::shown().size());
    stack()->undo();
    // The alert comes after the undo returns, so the test waits for it.
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return Alert::TestHook::shown().size() > alertsBefore; }));
    EXPECT_EQ(Alert::TestHook::shown().last().informativeText,
              QStringLiteral("“Typing” could not be undone: its record is not the one shown, or "
                             "it could not be written."));
    EXPECT_EQ(storedValue(other, mainId), otherBefore);
    // The step stays on the stack: still undoable and with nothing to redo.
    EXPECT_EQ(undoCount(), 1);
    EXPECT_TRUE(stack()->canUndo());
    EXPECT_FALSE(stack()->canRedo());
    // 4 stored records: only Bob's delete reached the store.
    EXPECT_EQ(storedRecordCount(), 4);
    EXPECT_FALSE(section->document().store().records().recordDataForID(bob));
}

TEST_F(SectionControllerTest, anUndoThatTakesTheRecordOutOfTheSearchEmptiesTheListsAfterwards)
{
    openFive();
    // Row 3 is Dee, renamed "Xyz" and then found by the search.
    section->selectRows({3});
    edit(mainId, QStringLiteral("Xyz"));
    search(QStringLiteral("xyz"));
    ASSERT_EQ(listedNames(), QStringList{"Xyz"});
    ASSERT_EQ(undoCount(), 1);
    stack()->undo(); // back to "Dee", which the search does not find
    EXPECT_EQ(storedValue(ids.value("Dee"), mainId), QVariant(QStringLiteral("Dee")));
    EXPECT_TRUE(listedNames().isEmpty());
    // The history is emptied only once queued events run; the undo must not write into Eve, or
    // into any record the empty listing would point to.
    QApplication::processEvents();
    EXPECT_EQ(undoCount(), 0);
    EXPECT_EQ(storedValue(ids.value("Eve"), mainId), QVariant(QStringLiteral("Eve")));
}

TEST_F(SectionControllerTest, aNumberEditStoresTheRecomputedCalculation)
{
    // Total starts at 10 = 2 × 5.
    const qint64 id = addRecord(QStringLiteral("Ann"), {{priceId, QStringLiteral("2")},
                                                        {quantityId, QStringLiteral("5")},
                                                        {totalId, QStringLiteral("10")}});
    open();
    edit(priceId, QStringLiteral("3"));
    // Changing the price to 3 stores the recomputed total 3 × 5 = 15.
    EXPECT_DOUBLE_EQ(storedValue(id, totalId).toDouble(), 15);
    EXPECT_DOUBLE_EQ(storedValue(id, priceId).toDouble(), 3);
}

TEST_F(SectionControllerTest, typingInTheFormSavesAndRelistsTheRecord)
{
    openFive();
    auto* name = static_cast<TextLineFieldEditor*>(editor(mainId))->valueField();
    name->setFocus(Qt::MouseFocusReason);
    name->selectAll();
    // Real key clicks into the focused name field; moving focus to the card list commits the
    // typing.
    QTest::keyClicks(name, QStringLiteral("Zoe"));
    section->cardList()->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(storedValue(ids.value("Ann"), mainId), QVariant(QStringLiteral("Zoe")));
    EXPECT_EQ(listedNames(), (QStringList{"Bob", "Cy", "Dee", "Eve", "Zoe"}));
    // "Zoe" sorts last, and the selection follows the record to row 4.
    EXPECT_EQ(section->selectedRows(), QList<int>{4});
    EXPECT_EQ(undoCount(), 1);
}

TEST_F(SectionControllerTest, searchSortAndTheirSelection)
{
    addRecord(QStringLiteral("Ann"), {{priceId, QStringLiteral("10")}});
    addRecord(QStringLiteral("Bob"), {{priceId, QStringLiteral("9")}});
    addRecord(QStringLiteral("Cy"), {{priceId, QString()}});
    addRecord(QStringLiteral("Joanna"), {{kindId, qint64(0)}});
    db.appearance().sortingParameters(); // makes the table with its row
    ASSERT_TRUE(db.appearance().setSortingParameters({mainId, 0}));
    open();

    search(QStringLiteral("ann"));
    // "ann" matches inside "Joanna" as well, without regard to case.
    EXPECT_EQ(listedNames(), (QStringList{"Ann", "Joanna"}));
    EXPECT_EQ(section->selectedRows(), QList<int>{0});
    EXPECT_EQ(section->recentSearches().value(0), QStringLiteral("ann"));
    search(QStringLiteral("   "));
    // A search of only spaces lists every record.
    EXPECT_EQ(listedNames().size(), 4);

    section->selectRows({1}); // Bob
    // Sorting by price with Bob selected: empty prices (Cy, and Joanna who has none) come first,
    // then 9 before 10 as numbers; Bob stays selected at his new row.
    section->setSortField(priceId);
    EXPECT_EQ(listedNames(), (QStringList{"Cy", "Joanna", "Bob", "Ann"}));
    EXPECT_EQ(
        section->listedRecords().at(section->selectedRows().first())->value(mainId).toString(),
        QStringLiteral("Bob"));
    // Reversed, the prices run 10, 9 and the empty ones go last, while Cy still precedes Joanna,
    // so ties keep the name order both ways.
    section->reverseSortOrder();
    EXPECT_EQ(listedNames(), (QStringList{"Ann", "Bob", "Cy", "Joanna"}));
    EXPECT_EQ(host->sorting->text(), QStringLiteral("Price ▼"));
    DBManager reader;
    ASSERT_TRUE(reader.openDB(bundle));
    // The sort field and order (1 for descending) are written to the file.
    EXPECT_EQ(reader.appearance().sortingParameters(), (SortingParameters{priceId, 1}));
    // The card list's second line shows the sort field's value, Ann's price "10".
    EXPECT_EQ(section->cardListModel()->data(section->cardListModel()->index(0),
                                             CardListModel::SecondLineRole),
              QVariant(QStringLiteral("10")));
}

TEST_F(SectionControllerTest, aSearchTypedAndTakenBackShowsItsRecordsInOrderWithTheFirstOnTheForm)
{
    for (const char* name : {"Zoe", "Hanna", "Bob", "Joanna", "Dan", "Anna", "Ann", "Cyan"})
        addRecord(QString::fromLatin1(name));
    db.appearance().sortingParameters(); // makes the table with its row
    ASSERT_TRUE(db.appearance().setSortingParameters({mainId, 0}));
    open();
    const auto cardNames = [this] {
        QStringList names;
        const QAbstractItemModel* model = section->cardList()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            names.append(model->index(row, 0).data().toString());
        return names;
    };
    // Each step retypes the search; "an" finds Cyan and Dan in the middle of words, "anna" drops
    // Ann, and going back to "ann" brings Ann back, so a narrower result is not reused for a wider
    // search.
    const QList<std::pair<const char*, QStringList>> steps{
        {"a", {"Ann", "Anna", "Cyan", "Dan", "Hanna", "Joanna"}},
        {"an", {"Ann", "Anna", "Cyan", "Dan", "Hanna", "Joanna"}},
        {"ann", {"Ann", "Anna", "Hanna", "Joanna"}},
        {"anna", {"Anna", "Hanna", "Joanna"}},
        {"ann", {"Ann", "Anna", "Hanna", "Joanna"}},
        {"an", {"Ann", "Anna", "Cyan", "Dan", "Hanna", "Joanna"}},
        {"o", {"Bob", "Joanna", "Zoe"}},
        {"", {"Ann", "Anna", "Bob", "Cyan", "Dan", "Hanna", "Joanna", "Zoe"}},
    };
    for (const auto& [text, names] : steps) {
        SCOPED_TRACE(text);
        search(QString::fromLatin1(text));
        EXPECT_EQ(listedNames(), names);
        EXPECT_EQ(cardNames(), names);
        // For every step the first row is selected, current in the view's selection model and
        // shown on the form.
        EXPECT_EQ(section->selectedRows(), QList<int>{0});
        const QModelIndex current = section->cardList()->selectionModel()->currentIndex();
        EXPECT_EQ(current.row(), 0);
        EXPECT_EQ(section->cardList()->selectionModel()->selectedRows(),
                  QModelIndexList{section->cardList()->model()->index(0, 0)});
        EXPECT_EQ(shownRecordId(), section->listedRecords().value(0)->recId);
    }
}

TEST_F(SectionControllerTest, theTableSwitchEmptiesUndoAndIsRemembered)
{
    openFive();
    edit(mainId, QStringLiteral("Ann 1"));
    ASSERT_EQ(undoCount(), 1);
    QAction action;
    // Showing the table is offered while the card view is shown.
    ASSERT_TRUE(section->validate(MenuShowAsTable, action));
    section->perform(MenuShowAsTable);
    EXPECT_TRUE(section->isTableViewShown());
    // Switching to the table ends the form's history.
    EXPECT_EQ(undoCount(), 0);
    // The chosen view is remembered in the settings and switched back with it.
    EXPECT_TRUE(Settings::instance().boolValue(SettingsKey::ListColumn));
    section->perform(MenuShowAsCard);
    EXPECT_FALSE(section->isTableViewShown());
    EXPECT_FALSE(Settings::instance().boolValue(SettingsKey::ListColumn));
}

// A command area that takes one command.
class PrintArea : public CommandTarget {
public:
    // Accepts only MenuFind and records each command it performs.
    bool validate(int tag, QAction&) override { return tag == MenuFind; }
    void perform(int tag) override { performed.append(tag); }
    QList<int> performed;
};

TEST_F(SectionControllerTest, commandsAreValidatedByTheSectionThenByItsAreas)
{
    openFive();
    QAction action;
    section->selectRows({0, 1});
    ASSERT_TRUE(section->validate(MenuDeleteRecord, action));
    // The section validates its own record commands and sets plural texts for two selected rows.
    EXPECT_EQ(action.text(), QStringLiteral("Delete Records…"));
    ASSERT_TRUE(section->validate(MenuDuplicateRecord, action));
    EXPECT_EQ(action.text(), QStringLiteral("Duplicate Records"));
    // No area handles Find yet, so the section refuses it.
    EXPECT_FALSE(section->validate(MenuFind, action));

    PrintArea area;
    section->addCommandArea(&area);
    // Once an area is added, a tag the section does not handle is validated by, and performed by,
    // that area.
    EXPECT_TRUE(section->validate(MenuFind, action));
    section->perform(MenuFind);
    EXPECT_EQ(area.performed, QList<int>{MenuFind});

    section->perform(MenuDuplicateRecord);
    // Duplicating two selected rows adds two records: 5 + 2 = 7, and row 0 is selected afterwards.
    EXPECT_EQ(document->store().records().dbData().size(), 7);
    EXPECT_EQ(section->selectedRows(), QList<int>{0});
}

TEST_F(SectionControllerTest, aDuplicateGetsCopiesOfThePictureFilesAsTheyAreReadNowhere)
{
    const qint64 ann = addRecord(QStringLiteral("Ann"),
                                 {{photoId, FieldValue::pictureValue(storetest::testPicture())}});
    addRecord(QStringLiteral("Bob"));
    ASSERT_NO_FATAL_FAILURE(open());
    const DBManager& store = document->store();
    const qint64 imageFile = store.records().recordDataForID(ann)->value(photoId).toLongLong();
    // Pictures past the pixel bound: decoding would refuse them, a copy keeps them.
    const QByteArray picture = testsupport::largeBlankPng(16384, 16384);
    const QByteArray full = testsupport::largeBlankPng(12000, 12000);
    ASSERT_TRUE(Pictures::writeFileAtomically(store.imagePath(imageFile), picture));
    ASSERT_TRUE(Pictures::writeFileAtomically(store.fullResolutionImagePath(imageFile), full));
    // Selects Ann so that she is the record duplicated.
    section->selectRecord(ann, 0);

    section->perform(MenuDuplicateRecord);
    // Added once the files are copied.
    EXPECT_EQ(store.records().dbData().size(), 2);
    ASSERT_TRUE(
        testsupport::waitUntil([&store] { return store.records().dbData().size() == 3; }, 20000));
    const RecordPtr copy = store.records().dbData().last();
    EXPECT_EQ(copy->value(mainId).toString(), QStringLiteral("Ann"));
    const qint64 copyFile = storedValue(copy->recId, photoId).toLongLong();
    ASSERT_GT(copyFile, 0);
    // The copy has its own picture file number, holding the same bytes for both sizes, and the
    // original's file is left as it was.
    EXPECT_NE(copyFile, imageFile);
    EXPECT_EQ(copy->value(photoId).toLongLong(), copyFile);
    EXPECT_EQ(testsupport::readFile(store.imagePath(copyFile)), picture);
    EXPECT_EQ(testsupport::readFile(store.fullResolutionImagePath(copyFile)), full);
    EXPECT_EQ(testsupport::readFile(store.imagePath(imageFile)), picture);
    EXPECT_EQ(storedRecordCount(), 3);
    // A duplicate adds no undo step, and the copy is the record shown.
    EXPECT_EQ(undoCount(), 0);
    EXPECT_EQ(shownRecordId(), copy->recId);
}

} // namespace

namespace {

TEST_F(SectionControllerTest, tableEditsUndoThroughTheWindowsUndoStack)
{
    openFive();
    section->showDBAsTable();
    RecordTableModel* table = section->recordTableModel();
    const int nameColumn = tableColumnOf(mainId);
    ASSERT_GE(nameColumn, 0);
    // An edit through the table model writes Bob's name and pushes one `RecordEditCommand` onto
    // the same stack the form uses.
    ASSERT_TRUE(table->setData(table->index(1, nameColumn), QStringLiteral("Bobby")));
    QApplication::processEvents();
    EXPECT_EQ(storedValue(ids.value("Bob"), mainId), QVariant(QStringLiteral("Bobby")));
    ASSERT_EQ(undoCount(), 1);
    EXPECT_NE(dynamic_cast<const RecordEditCommand*>(stack()->command(0)), nullptr);
    stack()->undo();
    EXPECT_EQ(storedValue(ids.value("Bob"), mainId), QVariant(QStringLiteral("Bob")));
    stack()->redo();
    EXPECT_EQ(storedValue(ids.value("Bob"), mainId), QVariant(QStringLiteral("Bobby")));
    // Switching views ends the history.
    section->showDBAsCard();
    EXPECT_EQ(undoCount(), 0);
    EXPECT_FALSE(stack()->canUndo());
}

TEST_F(SectionControllerTest, oneUndoHistoryHoldsFormAndTableEditsAndBothViewsFollowIt)
{
    openFive();
    const qint64 ann = ids.value("Ann");
    RecordTableModel* table = section->recordTableModel();
    const int nameColumn = tableColumnOf(mainId), priceColumn = tableColumnOf(priceId);
    ASSERT_GE(nameColumn, 0);
    ASSERT_GE(priceColumn, 0);
    ASSERT_EQ(shownRecordId(), ann);
    const double priceBefore = storedValue(ann, priceId).toDouble();
    // What the file, the form and the table show of Ann's name and price.
    const auto expectShown = [&](const QString& name, double price) {
        EXPECT_EQ(storedValue(ann, mainId).toString(), name);
        EXPECT_DOUBLE_EQ(storedValue(ann, priceId).toDouble(), price);
        EXPECT_EQ(editor(mainId)->text(), name);
        EXPECT_DOUBLE_EQ(editor(priceId)->text().toDouble(), price);
        EXPECT_EQ(table->data(table->index(0, nameColumn)).toString(), name);
        EXPECT_DOUBLE_EQ(table->data(table->index(0, priceColumn)).toString().toDouble(), price);
        EXPECT_EQ(section->cardListModel()->data(section->cardListModel()->index(0)).toString(),
                  name);
    };

    edit(mainId, QStringLiteral("Annie"));
    // Row 0 of the table is Ann, so the form edit and the table edit both touch her record.
    ASSERT_TRUE(table->setData(table->index(0, priceColumn), QStringLiteral("12")));
    QApplication::processEvents();
    ASSERT_EQ(undoCount(), 2);
    for (int i = 0; i < 2; ++i) {
        // Both steps, form and table, target Ann's record id.
        const auto* step = dynamic_cast<const RecordEditCommand*>(stack()->command(i));
        ASSERT_NE(step, nullptr);
        EXPECT_EQ(step->recordId(), ann);
    }
    // The file, the form, the table and the card list must agree after each step of the undo and
    // redo below.
    expectShown(QStringLiteral("Annie"), 12);

    stack()->undo();
    expectShown(QStringLiteral("Annie"), priceBefore);
    stack()->undo();
    expectShown(QStringLiteral("Ann"), priceBefore);
    stack()->redo();
    expectShown(QStringLiteral("Annie"), priceBefore);
    stack()->redo();
    expectShown(QStringLiteral("Annie"), 12);
    QApplication::processEvents();
    EXPECT_EQ(undoCount(), 2);
    EXPECT_EQ(shownRecordId(), ann);
}

TEST_F(SectionControllerTest, theCardDividerStopsAtItsLeftAndRightLimits)
{
    openFive();
    auto* split = section->view()->findChild<QSplitter*>(QStringLiteral("cardSplit"));
    ASSERT_NE(split, nullptr);
    QSplitterHandle* handle = split->handle(1);
    // A drag of the divider to `x` in the split's coordinates.
    const auto drag = [&](int x) {
        // Synthetic press, move and release on the splitter handle, with the target taken from
        // split coordinates to handle coordinates.
        const QPoint from = handle->rect().center();
        const QPoint to = handle->mapFromGlobal(split->mapToGlobal(QPoint(x, split->height() / 2)));
        const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button,
                              Qt::MouseButtons buttons) {
            QMouseEvent event(type, at, handle->mapToGlobal(at), button, buttons, Qt::NoModifier);
            QApplication::sendEvent(handle, &event);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    };
    // The split must be wide enough for both minimums plus 40 px, or the three drags below could
    // not tell the limits apart.
    ASSERT_GT(split->width(), UseSectionController::kCardListMinimumWidth +
                                  UseSectionController::kFormMinimumWidth + 40);
    drag(split->width() - 5);
    // Dragging near the right edge stops with the form at its minimum width.
    EXPECT_EQ(split->sizes().at(1), UseSectionController::kFormMinimumWidth);
    drag(5);
    // Dragging near the left edge stops with the list at its minimum width.
    EXPECT_EQ(split->sizes().at(0), UseSectionController::kCardListMinimumWidth);
    // Between the limits the divider follows the mouse.
    drag(UseSectionController::kCardListMinimumWidth + 40);
    // A target 40 px past the list minimum is followed to within one handle width.
    EXPECT_NEAR(split->sizes().at(0), UseSectionController::kCardListMinimumWidth + 40,
                split->handleWidth());
}

TEST_F(SectionControllerTest, movingToAnotherTableRowLeavesNoUndoThatDoesNothing)
{
    openFive();
    section->showDBAsTable();
    RecordTableModel* table = section->recordTableModel();
    const int nameColumn = tableColumnOf(mainId);
    ASSERT_GE(nameColumn, 0);
    section->recordTable()->selectRow(1);
    // Two edits on Bob's row give two steps.
    ASSERT_TRUE(table->setData(table->index(1, nameColumn), QStringLiteral("Bobby")));
    ASSERT_TRUE(table->setData(table->index(1, nameColumn), QStringLiteral("Bobbie")));
    QApplication::processEvents();
    ASSERT_EQ(undoCount(), 2);
    stack()->undo(); // one step back, so both Undo and Redo are offered
    ASSERT_TRUE(stack()->canUndo());
    ASSERT_TRUE(stack()->canRedo());
    // The table ends its history when the user moves to another row, and so does the window.
    section->recordTable()->selectRow(3);
    EXPECT_EQ(section->selectedRows(), QList<int>{3});
    EXPECT_FALSE(stack()->canUndo());
    EXPECT_FALSE(stack()->canRedo());
    EXPECT_EQ(undoCount(), 0);
    // Bob keeps the value he had after the one undo, "Bobby", not the redone "Bobbie".
    EXPECT_EQ(storedValue(ids.value("Bob"), mainId), QVariant(QStringLiteral("Bobby")));
    // Edits after the move undo as before.
    ASSERT_TRUE(table->setData(table->index(3, nameColumn), QStringLiteral("Deedee")));
    QApplication::processEvents();
    ASSERT_EQ(undoCount(), 1);
    stack()->undo();
    EXPECT_EQ(storedValue(ids.value("Dee"), mainId), QVariant(QStringLiteral("Dee")));
}

} // namespace

namespace {

TEST_F(SectionControllerTest, headerClicksOnANumberColumnSortAndAreStored)
{
    addRecord(QStringLiteral("Ann"), {{priceId, QStringLiteral("10")}});
    addRecord(QStringLiteral("Bob"), {{priceId, QStringLiteral("9")}});
    addRecord(QStringLiteral("Cy"), {{priceId, QStringLiteral("25")}});
    db.appearance().sortingParameters(); // makes the table with its row
    ASSERT_TRUE(db.appearance().setSortingParameters({mainId, 0}));
    open();
    section->showDBAsTable();
    QHeaderView* header = section->recordTable()->horizontalHeader();
    int priceColumn = -1, nameColumn = -1;
    const RecordTableModel* table = section->recordTableModel();
    for (int column = 0; column < table->columns().size(); ++column) {
        if (table->columns().at(column).fieldId == priceId)
            priceColumn = column;
        if (table->columns().at(column).fieldId == mainId)
            nameColumn = column;
    }
    ASSERT_GE(priceColumn, 0);
    ASSERT_GE(nameColumn, 0);
    // Clicks the middle of the price column's header.
    const auto clickPrice = [&] {
        const QPoint at(header->sectionViewportPosition(priceColumn) +
                            header->sectionSize(priceColumn) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    };
    // Reads the sorting back from the file through a fresh reader.
    const auto storedSorting = [&] {
        DBManager reader;
        EXPECT_TRUE(reader.openDB(bundle));
        return reader.appearance().sortingParameters();
    };

    clickPrice();
    // Prices 10, 9 and 25 sort ascending as numbers: Bob 9, Ann 10, Cy 25.
    EXPECT_EQ(listedNames(), (QStringList{"Bob", "Ann", "Cy"}));
    EXPECT_EQ(header->sortIndicatorSection(), priceColumn);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_EQ(host->sorting->text(), QStringLiteral("Price ▲"));
    EXPECT_EQ(storedSorting(), (SortingParameters{priceId, 0}));

    // A second click on the same header reverses the order and stores 1.
    clickPrice();
    EXPECT_EQ(listedNames(), (QStringList{"Cy", "Ann", "Bob"}));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(host->sorting->text(), QStringLiteral("Price ▼"));
    EXPECT_EQ(storedSorting(), (SortingParameters{priceId, 1}));
    // The table shows the records in the new order.
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(table->data(table->index(row, nameColumn)).toString(),
                  (QStringList{"Cy", "Ann", "Bob"}).at(row));
}

// A setting of the section that the file refuses is alerted and leaves the section as it was.
TEST_F(SectionControllerTest, aRefusedSortOrDateRowAlertsAndKeepsWhatIsShown)
{
    addRecord(QStringLiteral("Ann"), {{priceId, QStringLiteral("10")}});
    addRecord(QStringLiteral("Bob"), {{priceId, QStringLiteral("9")}});
    db.appearance().sortingParameters(); // makes the table with its row
    ASSERT_TRUE(db.appearance().setSortingParameters({mainId, 0}));
    open();
    const bool datesShown = section->showsCreatedEditedDateFields();
    const bool datesStored = document->store().appearance().getCreateEditDateDisplay();
    const SQLiteHelper::TestHook::TriggersRun triggersRun; // the file refuses through a trigger
    // The triggers abort every update on the two tables that hold sorting and layout settings.
    for (const char* table : {"mac_sorting_parameters", "layout_info"})
        storetest::exec(bundle,
                        QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE UPDATE ON %1 BEGIN SELECT "
                                       "RAISE(ABORT, 'refused'); END")
                            .arg(QLatin1String(table)));
    // Takes and clears the alert list; true only for exactly one alert starting with "Error saving
    // data".
    const auto refusedOnce = [] {
        const QList<AlertRequest> shown = Alert::TestHook::shown();
        Alert::TestHook::reset();
        return shown.size() == 1 &&
               shown.first().informativeText.startsWith(QStringLiteral("Error saving data"));
    };
    // Earlier alerts are cleared so that `refusedOnce` counts only this test's.
    Alert::TestHook::reset();

    // The refused sort leaves both the listing and the sorting label as they were.
    section->setSortField(priceId);
    EXPECT_TRUE(refusedOnce());
    EXPECT_EQ(listedNames(), (QStringList{"Ann", "Bob"}));
    EXPECT_EQ(host->sorting->text(), QStringLiteral("Name ▲"));
    section->reverseSortOrder();
    EXPECT_TRUE(refusedOnce());
    EXPECT_EQ(listedNames(), (QStringList{"Ann", "Bob"}));
    EXPECT_EQ(host->sorting->text(), QStringLiteral("Name ▲"));

    // The refused date row setting leaves the section showing what it did before.
    section->perform(MenuShowCreatedModifiedDate);
    EXPECT_TRUE(refusedOnce());
    EXPECT_EQ(section->showsCreatedEditedDateFields(), datesShown);

    // A fresh reader confirms that nothing reached the file.
    DBManager reader;
    ASSERT_TRUE(reader.openDB(bundle));
    EXPECT_EQ(reader.appearance().sortingParameters(), (SortingParameters{mainId, 0}));
    EXPECT_EQ(reader.appearance().getCreateEditDateDisplay(), datesStored);
}

TEST_F(SectionControllerTest, theDeleteKeyOfTheCardListAsksThenDeletes)
{
    openFive();
    section->selectRows({2});
    section->cardList()->setFocus();
    // Answer 1 is Cancel in the Delete or Cancel question, so all five stay.
    Alert::TestHook::pushAnswer(1); // Cancel
    QTest::keyClick(section->cardList(), Qt::Key_Delete);
    EXPECT_EQ(listedNames().size(), 5);
    Alert::TestHook::pushAnswer(0);
    QTest::keyClick(section->cardList(), Qt::Key_Delete);
    // Row 2, Cy, is deleted, and row 1 (Bob), the row before, is selected.
    EXPECT_EQ(listedNames(), (QStringList{"Ann", "Bob", "Dee", "Eve"}));
    EXPECT_EQ(section->selectedRows(), QList<int>{1});
}

} // namespace

TEST_F(SectionControllerTest, theRecordShownFirstHasItsPicturesReadWhileTheFormIsBuilt)
{
    ASSERT_NO_FATAL_FAILURE(readFiveWithPictures());
    const DBManager& store = document->store();
    section = std::make_unique<UseSectionController>(*host, *document);
    host->window->layout()->addWidget(section->view());
    // The spy is attached before loading so it catches the reads made while the form is built.
    QSignalSpy reads(&section->cardForm(), &RecordFormController::readingAhead);

    // The first of the sorted listing, not the first record stored.
    section->loadDocument(document.get());
    ASSERT_FALSE(reads.isEmpty());
    // The first argument of the first emission is the list of picture paths read; it holds Ann's,
    // the first in name order, not Eve's, which was stored first.
    EXPECT_EQ(reads.first().first().toStringList(), QStringList{pictureOf("Ann")});
    EXPECT_EQ(shownRecordId(), ids.value("Ann"));

    // Opened again on a group: its first listed member.
    ASSERT_TRUE(document->createGroup(QStringLiteral("Late"),
                                      {store.records().recordDataForID(ids.value("Eve")),
                                       store.records().recordDataForID(ids.value("Dee"))},
                                      0));
    // Opening again while the Late group is selected: Dee, its first member by name, is read and
    // shown.
    section->selectGroupPosition(1);
    reads.clear();
    section->loadDocument(document.get());
    ASSERT_FALSE(reads.isEmpty());
    EXPECT_EQ(reads.first().first().toStringList(), QStringList{pictureOf("Dee")});
    EXPECT_EQ(shownRecordId(), ids.value("Dee"));
    EXPECT_EQ(listedNames(), (QStringList{"Dee", "Eve"}));
}

TEST_F(SectionControllerTest, anEmptyDatabaseOpensWithNoRecordShownAndNothingRead)
{
    host = std::make_unique<sectiontest::TestHost>();
    document = std::make_unique<DatabaseDocument>(bundle);
    ASSERT_TRUE(document->read());
    section = std::make_unique<UseSectionController>(*host, *document);
    host->window->layout()->addWidget(section->view());
    QSignalSpy reads(&section->cardForm(), &RecordFormController::readingAhead);
    section->loadDocument(document.get());
    // An empty database emits no reads and shows no record (-1).
    EXPECT_TRUE(reads.isEmpty());
    EXPECT_EQ(shownRecordId(), -1);
    EXPECT_TRUE(listedNames().isEmpty());
}

TEST_F(SectionControllerTest, aRecordOfAGroupHasTheNeighboursOfItsListReadAhead)
{
    ASSERT_NO_FATAL_FAILURE(readFiveWithPictures());
    const DBManager& store = document->store();
    ASSERT_TRUE(document->createGroup(QStringLiteral("Some"),
                                      {store.records().recordDataForID(ids.value("Ann")),
                                       store.records().recordDataForID(ids.value("Dee")),
                                       store.records().recordDataForID(ids.value("Eve"))},
                                      0));
    section = std::make_unique<UseSectionController>(*host, *document);
    host->window->layout()->addWidget(section->view());
    section->loadDocument(document.get());
    section->selectGroupPosition(1);
    EXPECT_EQ(listedNames(), (QStringList{"Ann", "Dee", "Eve"}));
    EXPECT_EQ(shownRecordId(), ids.value("Ann"));

    // Ann's picture is in memory already; the record after Dee in the group is Eve, whatever
    // stands beside Dee among all records.
    QSignalSpy reads(&section->cardForm(), &RecordFormController::readingAhead);
    // Selecting Dee reads ahead only Eve's picture, the next record in the group; Ann's was
    // already read.
    section->selectRows({1});
    EXPECT_EQ(shownRecordId(), ids.value("Dee"));
    ASSERT_FALSE(reads.isEmpty());
    for (const QList<QVariant>& read : reads)
        EXPECT_EQ(read.first().toStringList(), QStringList{pictureOf("Eve")});
}

TEST_F(SectionControllerTest, theWindowsSearchFieldAndToolbarButtonsDriveTheSection)
{
    // Clears the recent searches, so the field's menu lists only this test's search.
    UseSectionState::clearRecentSearches();
    openFive();
    host->search->setText(QStringLiteral("e"));
    // Return in the field starts the search; only Dee and Eve contain "e".
    QTest::keyClick(host->search, Qt::Key_Return);
    EXPECT_EQ(listedNames(), (QStringList{"Dee", "Eve"}));
    host->search->clear(); // as the field's clear button does: the search ends
    EXPECT_EQ(listedNames().size(), 5);

    // The field's menu offers the search again.
    ASSERT_FALSE(host->search->actions().isEmpty());
    // The field's first action opens its recent searches menu, run after posted events are sent.
    host->search->actions().first()->trigger();
    QCoreApplication::sendPostedEvents(); // a menu's command runs after the menu
    auto* recents = host->search->findChild<QMenu*>();
    ASSERT_NE(recents, nullptr);
    QAction* again = nullptr;
    for (QAction* action : recents->actions())
        if (action->text() == QStringLiteral("e"))
            again = action;
    ASSERT_NE(again, nullptr);
    // Picking "e" from the menu puts it back in the field and searches again.
    again->trigger();
    QCoreApplication::sendPostedEvents(); // a menu's command runs after the menu
    recents->close();
    EXPECT_EQ(host->search->text(), QStringLiteral("e"));
    EXPECT_EQ(listedNames(), (QStringList{"Dee", "Eve"}));

    // The toolbar's views button toggles between table and card.
    host->views->click();
    EXPECT_TRUE(section->isTableViewShown());
    host->views->click();
    EXPECT_FALSE(section->isTableViewShown());
}

// Records as the load gives them (their values lie without keys, as one layout) are searched as
// their copies are, which are read value by value: case, accents, characters that lower-case to
// ASCII, numbers, choices, passwords, empty and missing values.
TEST_F(SectionTest, loadedRecordsFindWhatTheirCopiesFind)
{
    // Adds a password field and a small text field to the structure.
    const qint64 pinId = addField(QStringLiteral("Pin"), FieldType::Password);
    const qint64 noteId = addField(QStringLiteral("Note"), FieldType::SmallText);
    // Turns a UTF-8 literal into a QString.
    const auto s = [](const char* utf8) { return QString::fromUtf8(utf8); };
    // One record per case: case, accents, special letters, a price, a Choose index past the items,
    // a password map, empty values and a two-part Met value.
    const QList<QHash<qint64, QVariant>> values{
        {{mainId, s("Turku Harbour")}, {kindId, qint64(0)}, {priceId, s("12.50")}},
        {{mainId, s("KELVIN \u212A")}, {noteId, s("quiet stone")}},
        {{mainId, s("\u00C4rger \u00FCber")}, {kindId, qint64(1)}},
        {{mainId, s("plain")}, {pinId, QVariantMap{{s("t"), s("Sesame")}, {s("s"), false}}}},
        {{mainId, QString()}, {priceId, QString()}, {quantityId, s("3")}},
        {{mainId, s("\u0130stanbul")}, {noteId, s("AMBER river")}},
        {{mainId, s("nothing here")}, {kindId, qint64(7)}},
        {{mainId, s("mon")}, {noteId, s("thly")}},
        {{mainId, s("Basel")}, {metId, QVariantList{s("1500000000"), s("1500000000")}}},
    };
    for (qsizetype i = 0; i < values.size(); ++i)
        addRecord(values.at(i).value(mainId).toString(), values.at(i), 1000.0 + double(i));
    DBManager reader;
    ASSERT_TRUE(reader.openDB(bundle));
    ASSERT_TRUE(reader.records().loadDbData());
    const RecordList loaded = reader.records().dbData();
    ASSERT_EQ(loaded.size(), values.size());
    RecordList copies;
    // Each copy is built with `RecordDict`'s copy constructor, so both lists hold the same values.
    for (const RecordPtr& r : loaded)
        copies.append(std::make_shared<RecordDict>(*r));
    const auto ids = [](const RecordList& records) {
        QList<qint64> out;
        for (const RecordPtr& r : records)
            out.append(r->recId);
        return out;
    };
    for (const QString& needle :
         {s("turku"),   s("TURKU"),  s("k"),        s("\u212A"),   s("kelvin k"),   s("\u00E4rger"),
          s("\u00C4"),  s("uber"),   s("12.5"),     s("3"),        s("annual"),     s("month"),
          s("monthly"), s("sesame"), s("i\u0307s"), s("istanbul"), s("amber r"),    s("e"),
          s("zzz"),     s("1500"),   s("t"),        s("\u00FC"),   s("quiet stone")}) {
        SCOPED_TRACE(needle.toStdString());
        // Each side gets its own `RecordListState` with the same structure, so neither search can
        // share state with the other.
        RecordListState fromLoad;
        fromLoad.setStructure(reader.structure().dbStructure());
        RecordListState fromCopies;
        fromCopies.setStructure(reader.structure().dbStructure());
        // The copies' result is the expected one, and the loaded records must give the same ids in
        // the same order.
        const QList<qint64> expected = ids(fromCopies.search(copies, needle));
        EXPECT_EQ(ids(fromLoad.search(loaded, needle)), expected);
        // The plain answer, spelled out for a few.
        if (needle == s("turku") || needle == s("annual") || needle == s("kelvin k")) {
            EXPECT_EQ(expected.size(), 1);
        }
    }
}
