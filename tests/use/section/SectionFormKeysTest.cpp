/*
 * Drives the section's card form and record table with simulated keys and mouse clicks through
 * QTest, then checks where the keyboard focus lands and what the document's store holds for each
 * field. The fixture helpers find a field's editor by field id, work out the focused field by
 * walking the form's editors, and send Tab or Shift+Tab to whatever widget holds focus. After each
 * key they pump the event loop so saves and focus moves have finished before anything is read.
 * Tests set up records and sorting before open() and act afterwards. A parameterized subclass
 * reruns the typed-date test under several default locales and restores the system locale on
 * tear-down.
 */
#include "SectionFixture.h"

#include "DatabaseDocument.h"
#include "DateFieldEditor.h"
#include "DatePickerNotifyResponder.h"
#include "FieldEditor.h"
#include "FieldValueText.h"
#include "FieldsView.h"
#include "FormTextField.h"
#include "RecordTableModel.h"
#include "TextLineFieldEditor.h"
#include "UseCardForm.h"
#include "UseSectionController.h"

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include <cmath>

using sectiontest::SectionTest;

namespace {

// The card form and the table used with the keyboard and the mouse, as a person does.
class SectionKeysTest : public SectionTest {
protected:
    // Casts without a check, so pass only ids whose editor is a TextLineFieldEditor, such as the
    // name and number fields used here.
    FormTextField* valueField(qint64 fieldId) const
    {
        return static_cast<TextLineFieldEditor*>(editor(fieldId))->valueField();
    }
    void click(qint64 fieldId) const
    {
        // The click goes to the viewport, the child that takes mouse input in this scroll-area
        // text widget, at its center so it lands inside the text.
        QWidget* text = valueField(fieldId)->viewport();
        QTest::mouseClick(text, Qt::LeftButton, Qt::NoModifier, text->rect().center());
    }
    // Unchecked cast of the metId editor, which the tests treat as the date field with its picker.
    DateFieldEditor* met() const { return static_cast<DateFieldEditor*>(editor(metId)); }
    // The field whose editor holds the keyboard focus, 0 when none.
    qint64 focusedField() const
    {
        // Matching by ancestry counts a focused child widget inside an editor, such as its line
        // field or date picker; a null focus or focus outside every editor, such as on the card
        // list, gives 0.
        const QWidget* focus = QApplication::focusWidget();
        for (FieldEditor* each : section->cardForm().form().editors())
            if (focus && each->isAncestorOf(focus))
                return each->fieldId();
        return 0;
    }
    void tab(bool forward = true)
    {
        QWidget* focus = QApplication::focusWidget();
        // A fatal assertion here leaves only this helper, not the calling test.
        ASSERT_NE(focus, nullptr);
        if (forward)
            QTest::keyClick(focus, Qt::Key_Tab);
        else
            QTest::keyClick(focus, Qt::Key_Backtab, Qt::ShiftModifier);
        // Lets queued focus changes and saves run, so the caller reads the settled focus and
        // stored values.
        QApplication::processEvents();
    }
    // The stored shape of an empty date field, a list of two empty strings; the typed-date test
    // expects the same shape holding two moments.
    static QVariant emptyDateAndTime() { return QVariantList{QString(), QString()}; }
    // From the last number on with Tab, as a person goes, into the date, which opens its picker.
    void tabIntoMet()
    {
        valueField(quantityId)->setFocus(Qt::MouseFocusReason);
        // Stops as soon as the date holds focus and gives up after four Tabs, so a broken tab
        // order fails the assertion below instead of looping forever.
        for (int step = 0; step < 4 && focusedField() != metId; ++step)
            tab();
        // Callers wrap this in ASSERT_NO_FATAL_FAILURE, because a failed assertion here returns
        // only from the helper.
        ASSERT_EQ(focusedField(), metId);
        ASSERT_TRUE(met()->isEditing());
    }
    int tableColumnOf(qint64 fieldId) const
    {
        const RecordTableModel* table = section->recordTableModel();
        // Linear search over the model's columns; -1 when the field is not shown as a column.
        for (int column = 0; column < table->columns().size(); ++column)
            if (table->columns().at(column).fieldId == fieldId)
                return column;
        return -1;
    }
};

// With no records yet, addRecord opens the form with focus on the name field, and passing through
// fields by Tab must not write a date.
TEST_F(SectionKeysTest, theFirstRecordOfANewDatabaseOpensItsFormReadyForTypingAndStoresNoDate)
{
    open();
    ASSERT_FALSE(section->isFormShown());
    section->addRecord();
    QApplication::processEvents();
    // Exactly one record exists after addRecord, and its id is used for every stored-value check
    // below.
    ASSERT_EQ(document->store().records().dbData().size(), 1);
    const qint64 added = document->store().records().dbData().first()->recId;
    EXPECT_TRUE(section->isFormShown());
    EXPECT_EQ(focusedField(), mainId);
    // The fields view must fill the width of the scroll area's viewport.
    EXPECT_EQ(section->fieldsView()->width(), section->formScroll()->viewport()->width());
    EXPECT_TRUE(met()->isEmpty());
    EXPECT_FALSE(met()->isEditing());
    EXPECT_EQ(storedValue(added, metId), emptyDateAndTime());

    // The keys go to the focused widget, which the check above showed to be the name field.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Ann"));
    tab();
    EXPECT_EQ(focusedField(), kindId);
    tab();
    EXPECT_EQ(focusedField(), priceId);
    // The name is already stored once focus reaches the price field, so leaving a field saves it.
    EXPECT_EQ(storedValue(added, mainId), QVariant(QStringLiteral("Ann")));
    EXPECT_EQ(storedValue(added, metId), emptyDateAndTime());
}

TEST_F(SectionKeysTest, tabAndShiftTabGoFromFieldToFieldAndEachValueLandsInItsOwnField)
{
    const qint64 ann = addRecord(QStringLiteral("Ann"));
    open();
    valueField(mainId)->setFocus(Qt::MouseFocusReason);
    // Selecting all first makes "Anna" replace "Ann" rather than extend it.
    valueField(mainId)->selectAll();
    QTest::keyClicks(valueField(mainId), QStringLiteral("Anna"));
    tab(); // the choose field, passed without a choice
    ASSERT_EQ(focusedField(), kindId);
    tab();
    ASSERT_EQ(focusedField(), priceId);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("3"));
    tab();
    ASSERT_EQ(focusedField(), quantityId);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("4"));
    // Shift+Tab out of the quantity field must save the 4 just as Tab does.
    tab(false);
    EXPECT_EQ(focusedField(), priceId);
    tab(false);
    EXPECT_EQ(focusedField(), kindId);
    tab(false);
    EXPECT_EQ(focusedField(), mainId);
    EXPECT_EQ(storedValue(ann, mainId), QVariant(QStringLiteral("Anna")));
    EXPECT_DOUBLE_EQ(storedValue(ann, priceId).toDouble(), 3);
    EXPECT_DOUBLE_EQ(storedValue(ann, quantityId).toDouble(), 4);
    // 12 is price 3 times quantity 4; the total is never typed, so the program derives it.
    EXPECT_DOUBLE_EQ(storedValue(ann, totalId).toDouble(), 12);
    EXPECT_EQ(storedValue(ann, metId), emptyDateAndTime());
    EXPECT_FALSE(met()->isEditing());
}

TEST_F(SectionKeysTest, aClickOnAnotherFieldWhileTypingSavesTheFirstAndStartsTypingInTheSecond)
{
    const qint64 ann = addRecord(QStringLiteral("Ann"));
    open();
    valueField(mainId)->setFocus(Qt::MouseFocusReason);
    // With the caret at the end, "e" is appended and the stored name becomes "Anne".
    valueField(mainId)->moveCursor(QTextCursor::End);
    QTest::keyClicks(valueField(mainId), QStringLiteral("e"));
    click(priceId);
    QApplication::processEvents();
    EXPECT_EQ(storedValue(ann, mainId), QVariant(QStringLiteral("Anne")));
    EXPECT_EQ(QApplication::focusWidget(), valueField(priceId));
    QTest::keyClicks(valueField(priceId), QStringLiteral("5"));
    // Moving focus to the card list ends typing in the price field, which stores the 5.
    section->cardList()->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(storedValue(ann, priceId).toDouble(), 5);
    EXPECT_EQ(storedValue(ann, metId), emptyDateAndTime());
}

TEST_F(SectionKeysTest, aSaveKeepsTheFormWhereItWasScrolled)
{
    const qint64 ann = addRecord(QStringLiteral("Ann"));
    open();
    // A form taller than its area, scrolled down to the numbers.
    host->window->resize(1000, 260);
    QApplication::processEvents();
    QScrollBar* scroll = section->formScroll()->verticalScrollBar();
    // Zero margins scroll just far enough to show the quantity editor; the assertion below
    // confirms the form did scroll.
    section->formScroll()->ensureWidgetVisible(editor(quantityId), 0, 0);
    const int scrolled = scroll->value();
    ASSERT_GT(scrolled, 0);
    click(quantityId);
    valueField(quantityId)->selectAll();
    QTest::keyClicks(valueField(quantityId), QStringLiteral("2"));
    // A click on the field above saves the first; the form stays where it is.
    click(priceId);
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(storedValue(ann, quantityId).toDouble(), 2);
    // The save must leave the scroll bar at exactly the position it had before the click.
    EXPECT_EQ(scroll->value(), scrolled);
    EXPECT_EQ(QApplication::focusWidget(), valueField(priceId));
}

TEST_F(SectionKeysTest, anEmptyDateShowsEmptyOnTheNextRecordAfterThePickerWasUsed)
{
    addRecord(QStringLiteral("Ann"));
    const qint64 bob = addRecord(QStringLiteral("Bob"));
    db.appearance().sortingParameters(); // makes the table with its row
    // Sorting by the name field puts Ann in row 0 and Bob in row 1, as the row selection below
    // relies on.
    ASSERT_TRUE(db.appearance().setSortingParameters({mainId, 0}));
    open();
    met()->edit(); // the picker opens on Ann's empty date and gives it a moment
    ASSERT_TRUE(met()->isEditing());
    // Switching records while Ann's picker is open must close it, show Bob's date empty and store
    // nothing for Bob.
    section->selectRows({1});
    QApplication::processEvents();
    ASSERT_EQ(shownRecordId(), bob);
    EXPECT_FALSE(met()->isEditing());
    EXPECT_TRUE(met()->isEmpty());
    EXPECT_EQ(met()->shownText(), QString());
    EXPECT_EQ(storedValue(bob, metId), emptyDateAndTime());
}

// Renaming Ann to "Zed" re-sorts her from row 0 to the last row, and the Tab must still go to
// price in her record.
TEST_F(SectionKeysTest, tabAfterEditingTheSortKeyInTheTableGoesOnInTheSameRecord)
{
    const qint64 ann = addRecord(QStringLiteral("Ann"));
    const qint64 bob = addRecord(QStringLiteral("Bob"));
    const qint64 cy = addRecord(QStringLiteral("Cy"));
    db.appearance().sortingParameters(); // makes the table with its row
    ASSERT_TRUE(db.appearance().setSortingParameters({mainId, 0}));
    open();
    section->showDBAsTable();
    QTableView* table = section->recordTable();
    RecordTableModel* model = section->recordTableModel();
    const int nameColumn = tableColumnOf(mainId);
    table->selectRow(0);
    table->setCurrentIndex(model->index(0, nameColumn));
    // Opens the table's cell editor, a QLineEdit that takes the keyboard focus.
    table->edit(model->index(0, nameColumn));
    auto* name = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(name, nullptr);
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("Zed"));
    QTest::keyClick(name, Qt::Key_Tab); // Zed is sorted last now
    QApplication::processEvents();
    auto* price = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(price, nullptr);
    EXPECT_EQ(table->currentIndex().column(), tableColumnOf(priceId));
    // The current row, mapped back through the model, must be Ann's new row, not row 0.
    EXPECT_EQ(model->recordAt(table->currentIndex().row())->recId, ann);
    QTest::keyClicks(price, QStringLiteral("7"));
    QTest::keyClick(price, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(storedValue(ann, mainId), QVariant(QStringLiteral("Zed")));
    EXPECT_DOUBLE_EQ(storedValue(ann, priceId).toDouble(), 7);
    // Bob and Cy now hold rows 0 and 1; a Tab that kept the old row number would have written 7
    // into one of them.
    EXPECT_FALSE(storedValue(bob, priceId).toDouble() == 7);
    EXPECT_FALSE(storedValue(cy, priceId).toDouble() == 7);
}

// An edit that takes the record out of the search leaves it in the form: the next keys go into
// it, never into the record listed after it, until another record is picked.
TEST_F(SectionKeysTest, theFormKeepsARecordAnEditTookOutOfTheSearch)
{
    const qint64 ann = addRecord(QStringLiteral("Ann Zeta"));
    const qint64 bob = addRecord(QStringLiteral("Bob Zeta"));
    open();
    host->search->setText(QStringLiteral("zeta"));
    section->startSearch();
    ASSERT_EQ(section->listedRecords().size(), 2);
    ASSERT_EQ(section->cardForm().shownRecordId(), ann);
    click(mainId);
    valueField(mainId)->selectAll();
    QTest::keyClicks(valueField(mainId), QStringLiteral("Ann Alpha"));
    // Tab commits the name, and the search is applied again at once: one record is listed and none
    // is selected.
    tab();
    EXPECT_EQ(section->listedRecords().size(), 1);
    EXPECT_TRUE(section->selectedRows().isEmpty());
    EXPECT_EQ(section->cardForm().shownRecordId(), ann);
    EXPECT_NE(focusedField(), 0);
    EXPECT_EQ(storedValue(ann, mainId), QVariant(QStringLiteral("Ann Alpha")));
    // Back with Shift+Tab, typed over: still Ann.
    tab(false);
    ASSERT_EQ(focusedField(), mainId);
    valueField(mainId)->selectAll();
    QTest::keyClicks(valueField(mainId), QStringLiteral("Ann Beta"));
    tab();
    EXPECT_EQ(storedValue(ann, mainId), QVariant(QStringLiteral("Ann Beta")));
    EXPECT_EQ(storedValue(bob, mainId), QVariant(QStringLiteral("Bob Zeta")));
    EXPECT_EQ(section->cardForm().shownRecordId(), ann);
    // Picking the record left in the list shows it.
    section->selectRows({0});
    EXPECT_EQ(section->cardForm().shownRecordId(), bob);
}

// Tabbing into an empty date opens its picker and stores the moment it shows right away; Return
// and a further Tab must keep that value unchanged.
TEST_F(SectionKeysTest, tabbingIntoAnEmptyDateGivesItTheShownMomentAndReturnKeepsIt)
{
    const qint64 ann = addRecord(QStringLiteral("Ann"));
    open();
    ASSERT_NO_FATAL_FAILURE(tabIntoMet());
    EXPECT_FALSE(met()->isEmpty());
    const QVariant given = storedValue(ann, metId);
    EXPECT_NE(given, emptyDateAndTime());
    // The first element of the stored pair is filled in, not left empty.
    EXPECT_FALSE(given.toList().value(0).toString().isEmpty());
    EXPECT_FALSE(met()->shownText().isEmpty());

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(storedValue(ann, metId), given);
    tab();
    EXPECT_FALSE(met()->isEditing());
    EXPECT_EQ(storedValue(ann, metId), given);
}

// One typing scenario: a QLocale name, the digits typed, the key that ends the typing, and whether
// the typing replaces the moment shown.
struct TypedDateCase {
    const char* locale;
    const char* typed;
    Qt::Key ending;
    bool overSelected = false; // typed after Select All, over the moment shown
};

// A date and time typed with digits in the locale's short format, taken when Tab, Shift+Tab or
// Return ends the typing.
class SectionTypedDateTest : public SectionKeysTest,
                             public ::testing::WithParamInterface<TypedDateCase> {
protected:
    void SetUp() override
    {
        SectionKeysTest::SetUp();
        // Sets the process-wide default locale, so the picker parses and the expected text below
        // is formatted in this case's locale.
        QLocale::setDefault(QLocale(QString::fromLatin1(GetParam().locale)));
    }
    void TearDown() override
    {
        // The base tear-down runs before the default locale goes back to the system locale.
        SectionKeysTest::TearDown();
        QLocale::setDefault(QLocale::system());
    }
};

TEST_P(SectionTypedDateTest, digitsTypedIntoADateAreStoredWhenTheTypingEnds)
{
    const TypedDateCase& c = GetParam();
    const qint64 ann = addRecord(QStringLiteral("Ann"));
    open();
    ASSERT_NO_FATAL_FAILURE(tabIntoMet());
    QWidget* picker = QApplication::focusWidget();
    if (c.overSelected)
        QTest::keyClick(picker, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(picker, QString::fromLatin1(c.typed));
    EXPECT_EQ(met()->picker()->text(), QString::fromLatin1(c.typed));
    // Shift goes with Backtab only; Tab and Return are sent without modifiers.
    QTest::keyClick(picker, c.ending,
                    c.ending == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
    QApplication::processEvents();
    // The expected value is the seconds since the epoch of 15 March 2025, 14:30 local time, as a
    // decimal string, stored as both elements of the pair.
    const QString moment =
        QString::number(QDateTime(QDate(2025, 3, 15), QTime(14, 30)).toSecsSinceEpoch());
    EXPECT_EQ(storedValue(ann, metId), QVariant(QVariantList{moment, moment}));
    // The shown text must match the locale's rendering in FieldValueText's short date-time format;
    // on a failure the actual text is printed.
    EXPECT_EQ(met()->shownText(),
              QLocale().toString(QDateTime(QDate(2025, 3, 15), QTime(14, 30)),
                                 FieldValueText::shortDateTimeFormat(QLocale())))
        << met()->shownText().toStdString();
    // Only a Tab ending is checked for leaving the date field; Return and Shift+Tab are not
    // checked for focus.
    if (c.ending == Qt::Key_Tab) {
        EXPECT_NE(focusedField(), metId);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Locales, SectionTypedDateTest,
    ::testing::Values(TypedDateCase{"C", "15 03 2025 14:30", Qt::Key_Tab},
                      TypedDateCase{"en_US", "3/15/2025 2:30 PM", Qt::Key_Return},
                      TypedDateCase{"de_DE", "15.03.2025 14:30", Qt::Key_Backtab},
                      TypedDateCase{"en_US", "3/15/2025 2:30 PM", Qt::Key_Tab, true},
                      TypedDateCase{"de_DE", "15.03.2025 14:30", Qt::Key_Return, true}),
    [](const ::testing::TestParamInfo<TypedDateCase>& info) {
        // Each case needs a unique test name, so the repeated en_US and de_DE locales get an
        // "_overSelected" suffix when they type over the selection.
        return std::string(info.param.locale) + (info.param.overSelected ? "_overSelected" : "");
    });

// An untyped number is shown as "0" and a click selects it, so "412" replaces it rather than
// becoming "0412".
TEST_F(SectionKeysTest, aNumberNobodyTypedTakesExactlyWhatIsTypedAfterAClick)
{
    // The file keeps an untyped number as 0: a click selects it, typing replaces it.
    const qint64 ann = addRecord(QStringLiteral("Ann"));
    open();
    ASSERT_EQ(valueField(priceId)->text(), QStringLiteral("0"));
    click(priceId);
    ASSERT_EQ(QApplication::focusWidget(), valueField(priceId));
    QTest::keyClicks(valueField(priceId), QStringLiteral("412"));
    EXPECT_EQ(valueField(priceId)->text(), QStringLiteral("412"));
    QTest::keyClick(valueField(priceId), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(storedValue(ann, priceId).toDouble(), 412);
    // A click into a number that is not 0 places the caret as usual.
    click(quantityId);
    // Quantity also starts at 0 and becomes 5; price now holds 412, so the click below does not
    // select it.
    QTest::keyClicks(valueField(quantityId), QStringLiteral("5"));
    click(priceId);
    QTest::keyClick(valueField(priceId), Qt::Key_End);
    QTest::keyClicks(valueField(priceId), QStringLiteral("0"));
    // End then "0" appends to 412, so a non-zero number is not selected on click.
    EXPECT_EQ(valueField(priceId)->text(), QStringLiteral("4120"));
}

TEST_F(SectionKeysTest, theNumbersOfANewRecordShowEmpty)
{
    addRecord(QStringLiteral("Ann"));
    open();
    section->addRecord();
    QApplication::processEvents();
    // On a new record both number fields show empty text, not "0".
    EXPECT_EQ(valueField(priceId)->text(), QString());
    EXPECT_EQ(valueField(quantityId)->text(), QString());
    click(priceId);
    QTest::keyClicks(valueField(priceId), QStringLiteral("412"));
    EXPECT_EQ(valueField(priceId)->text(), QStringLiteral("412"));
}

} // namespace
