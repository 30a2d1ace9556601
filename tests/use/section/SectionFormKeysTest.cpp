#include "SectionFixture.h"

#include "DatabaseDocument.h"
#include "DateFieldEditor.h"
#include "FieldEditor.h"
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

using sectiontest::SectionTest;

namespace {

// The card form and the table used with the keyboard and the mouse, as a person does.
class SectionKeysTest : public SectionTest {
protected:
    FormTextField* valueField(qint64 fieldId) const
    {
        return static_cast<TextLineFieldEditor*>(editor(fieldId))->valueField();
    }
    void click(qint64 fieldId) const
    {
        QWidget* text = valueField(fieldId)->viewport();
        QTest::mouseClick(text, Qt::LeftButton, Qt::NoModifier, text->rect().center());
    }
    DateFieldEditor* met() const { return static_cast<DateFieldEditor*>(editor(metId)); }
    // The field whose editor holds the keyboard focus, 0 when none.
    qint64 focusedField() const
    {
        const QWidget* focus = QApplication::focusWidget();
        for (FieldEditor* each : section->cardForm().form().editors())
            if (focus && each->isAncestorOf(focus))
                return each->fieldId();
        return 0;
    }
    void tab(bool forward = true)
    {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        if (forward)
            QTest::keyClick(focus, Qt::Key_Tab);
        else
            QTest::keyClick(focus, Qt::Key_Backtab, Qt::ShiftModifier);
        QApplication::processEvents();
    }
    static QVariant emptyDateAndTime() { return QVariantList{QString(), QString()}; }
    int tableColumnOf(qint64 fieldId) const
    {
        const RecordTableModel* table = section->recordTableModel();
        for (int column = 0; column < table->columns().size(); ++column)
            if (table->columns().at(column).fieldId == fieldId)
                return column;
        return -1;
    }
};

TEST_F(SectionKeysTest, theFirstRecordOfANewDatabaseOpensItsFormReadyForTypingAndStoresNoDate)
{
    open();
    ASSERT_FALSE(section->isFormShown());
    section->addRecord();
    QApplication::processEvents();
    ASSERT_EQ(document->store().dbData().size(), 1);
    const qint64 added = document->store().dbData().first()->recId;
    EXPECT_TRUE(section->isFormShown());
    EXPECT_EQ(focusedField(), mainId);
    EXPECT_EQ(section->fieldsView()->width(), section->formScroll()->viewport()->width());
    EXPECT_TRUE(met()->isEmpty());
    EXPECT_FALSE(met()->isEditing());
    EXPECT_EQ(storedValue(added, metId), emptyDateAndTime());

    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Ann"));
    tab();
    EXPECT_EQ(focusedField(), priceId);
    EXPECT_EQ(storedValue(added, mainId), QVariant(QStringLiteral("Ann")));
    EXPECT_EQ(storedValue(added, metId), emptyDateAndTime());
}

TEST_F(SectionKeysTest, tabAndShiftTabGoFromFieldToFieldAndEachValueLandsInItsOwnField)
{
    const qint64 ann = addRecord(QStringLiteral("Ann"));
    open();
    valueField(mainId)->setFocus(Qt::MouseFocusReason);
    valueField(mainId)->selectAll();
    QTest::keyClicks(valueField(mainId), QStringLiteral("Anna"));
    tab(); // the choose field takes no focus
    ASSERT_EQ(focusedField(), priceId);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("3"));
    tab();
    ASSERT_EQ(focusedField(), quantityId);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("4"));
    tab(false);
    EXPECT_EQ(focusedField(), priceId);
    tab(false);
    EXPECT_EQ(focusedField(), mainId);
    EXPECT_EQ(storedValue(ann, mainId), QVariant(QStringLiteral("Anna")));
    EXPECT_DOUBLE_EQ(storedValue(ann, priceId).toDouble(), 3);
    EXPECT_DOUBLE_EQ(storedValue(ann, quantityId).toDouble(), 4);
    EXPECT_DOUBLE_EQ(storedValue(ann, totalId).toDouble(), 12);
    EXPECT_EQ(storedValue(ann, metId), emptyDateAndTime());
    EXPECT_FALSE(met()->isEditing());
}

TEST_F(SectionKeysTest, aClickOnAnotherFieldWhileTypingSavesTheFirstAndStartsTypingInTheSecond)
{
    const qint64 ann = addRecord(QStringLiteral("Ann"));
    open();
    valueField(mainId)->setFocus(Qt::MouseFocusReason);
    valueField(mainId)->moveCursor(QTextCursor::End);
    QTest::keyClicks(valueField(mainId), QStringLiteral("e"));
    click(priceId);
    QApplication::processEvents();
    EXPECT_EQ(storedValue(ann, mainId), QVariant(QStringLiteral("Anne")));
    EXPECT_EQ(QApplication::focusWidget(), valueField(priceId));
    QTest::keyClicks(valueField(priceId), QStringLiteral("5"));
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
    EXPECT_EQ(scroll->value(), scrolled);
    EXPECT_EQ(QApplication::focusWidget(), valueField(priceId));
}

TEST_F(SectionKeysTest, anEmptyDateShowsEmptyOnTheNextRecordAfterThePickerWasUsed)
{
    addRecord(QStringLiteral("Ann"));
    const qint64 bob = addRecord(QStringLiteral("Bob"));
    db.setSortingParameters({mainId, 0});
    open();
    met()->edit(); // the picker opens on Ann's empty date and gives it a moment
    ASSERT_TRUE(met()->isEditing());
    section->selectRows({1});
    QApplication::processEvents();
    ASSERT_EQ(shownRecordId(), bob);
    EXPECT_FALSE(met()->isEditing());
    EXPECT_TRUE(met()->isEmpty());
    EXPECT_EQ(met()->shownText(), QString());
    EXPECT_EQ(storedValue(bob, metId), emptyDateAndTime());
}

TEST_F(SectionKeysTest, tabAfterEditingTheSortKeyInTheTableGoesOnInTheSameRecord)
{
    const qint64 ann = addRecord(QStringLiteral("Ann"));
    const qint64 bob = addRecord(QStringLiteral("Bob"));
    const qint64 cy = addRecord(QStringLiteral("Cy"));
    db.setSortingParameters({mainId, 0});
    open();
    section->showDBAsTable();
    QTableView* table = section->recordTable();
    RecordTableModel* model = section->recordTableModel();
    const int nameColumn = tableColumnOf(mainId);
    table->selectRow(0);
    table->setCurrentIndex(model->index(0, nameColumn));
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
    EXPECT_EQ(model->recordAt(table->currentIndex().row())->recId, ann);
    QTest::keyClicks(price, QStringLiteral("7"));
    QTest::keyClick(price, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(storedValue(ann, mainId), QVariant(QStringLiteral("Zed")));
    EXPECT_DOUBLE_EQ(storedValue(ann, priceId).toDouble(), 7);
    EXPECT_FALSE(storedValue(bob, priceId).toDouble() == 7);
    EXPECT_FALSE(storedValue(cy, priceId).toDouble() == 7);
}

} // namespace
