#include "FieldEditorFactory.h"
#include "DatePickerNotifyResponder.h"
#include "FieldEditor.h"
#include "FieldType.h"

#include <QComboBox>
#include <QDateTime>
#include <QLineEdit>
#include <QLocale>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

// One field edited in the card form and in a table cell: the same stored value shows in both
// editors the factory makes, and each reads it back in its own place's form.
struct BothPlacesCase {
    FieldType type;
    QVariant stored;
    QString formText;    // what the form's editor answers
    QVariant cellValue;  // what the table takes from the cell's editor
    const char* control; // the cell's control
};

class FieldEditorFactoryTest : public ::testing::TestWithParam<BothPlacesCase> {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QStringLiteral("en_US"))); }
};

TEST_P(FieldEditorFactoryTest, aFieldShowsItsStoredValueInTheFormAndInACell)
{
    const BothPlacesCase& c = GetParam();
    FieldDefinition field;
    field.id = 7;
    field.name = QStringLiteral("Value");
    field.type = c.type;
    field.structure = QVariantList{QStringLiteral("Red"), QStringLiteral("Green")};
    QWidget window;

    std::unique_ptr<QWidget> form(FieldEditorFactory::create(field, &window));
    auto* editor = qobject_cast<FieldEditor*>(form.get());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->fieldId(), 7);
    EXPECT_EQ(editor->title(), QStringLiteral("Value"));
    FieldEditorFactory::showValue(editor, field, FieldEditorPlace::CardForm, c.stored, true, 0);
    EXPECT_EQ(editor->text(), c.formText);

    FieldEditorContext cellContext;
    cellContext.place = FieldEditorPlace::TableCell;
    std::unique_ptr<QWidget> cell(FieldEditorFactory::create(field, &window, cellContext));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(qobject_cast<FieldEditor*>(cell.get()), nullptr); // the bare control
    EXPECT_STREQ(cell->metaObject()->className(), c.control);
    FieldEditorFactory::showValue(cell.get(), field, FieldEditorPlace::TableCell, c.stored, true,
                                  0);
    EXPECT_EQ(FieldEditorFactory::cellValue(cell.get(), c.type), c.cellValue);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FieldEditorFactoryTest,
    ::testing::Values(BothPlacesCase{FieldType::SmallText, QStringLiteral("Ada"), "Ada",
                                     QStringLiteral("Ada"), "QLineEdit"},
                      BothPlacesCase{FieldType::LargeText, QStringLiteral("Two\nlines"),
                                     "Two\nlines", QStringLiteral("Two\nlines"), "QLineEdit"},
                      BothPlacesCase{FieldType::Number, QStringLiteral("2.50"), "2.5",
                                     QStringLiteral("2.5"), "QLineEdit"},
                      BothPlacesCase{FieldType::Email, QStringLiteral("a@b.c"), "a@b.c",
                                     QStringLiteral("a@b.c"), "QLineEdit"},
                      BothPlacesCase{FieldType::Password, QVariantMap{{QStringLiteral("t"), "pw"}},
                                     "pw", QStringLiteral("pw"), "QLineEdit"},
                      BothPlacesCase{FieldType::Choose, qint64(1), "1", 1, "QComboBox"},
                      BothPlacesCase{FieldType::Choose, qint64(-1), "-1", 2, "QComboBox"},
                      BothPlacesCase{FieldType::Date, QStringLiteral("86400"), "86400",
                                     QDateTime::fromSecsSinceEpoch(86400),
                                     "DatePickerNotifyResponder"}),
    [](const ::testing::TestParamInfo<BothPlacesCase>& info) {
        return "type" + std::to_string(fieldTypeCode(info.param.type)) + "_" +
               std::to_string(info.index);
    });

// A picture and a tick box take a click in their cell; the form has an editor for each.
TEST(FieldEditorFactory, pictureAndTickBoxHaveAFormEditorButNoCellEditor)
{
    FieldEditorContext cellContext;
    cellContext.place = FieldEditorPlace::TableCell;
    for (const FieldType type : {FieldType::Image, FieldType::Checkbox}) {
        FieldDefinition field;
        field.type = type;
        std::unique_ptr<QWidget> form(FieldEditorFactory::create(field, nullptr));
        EXPECT_NE(qobject_cast<FieldEditor*>(form.get()), nullptr) << fieldTypeCode(type);
        EXPECT_EQ(FieldEditorFactory::create(field, nullptr, cellContext), nullptr)
            << fieldTypeCode(type);
    }
}

// A cell's password is masked unless the record shows it; a pick from a cell's choice ends
// the edit through the context; a number cell refuses what the form's number field refuses.
TEST(FieldEditorFactory, aCellsEditorFollowsItsContext)
{
    FieldEditorContext cellContext;
    cellContext.place = FieldEditorPlace::TableCell;
    QWidget* picked = nullptr;
    cellContext.picked = [&picked](QWidget* editor) { picked = editor; };

    FieldDefinition password;
    password.type = FieldType::Password;
    std::unique_ptr<QWidget> masked(FieldEditorFactory::create(password, nullptr, cellContext));
    EXPECT_EQ(qobject_cast<QLineEdit*>(masked.get())->echoMode(), QLineEdit::Password);
    cellContext.passwordShown = true;
    std::unique_ptr<QWidget> clear(FieldEditorFactory::create(password, nullptr, cellContext));
    EXPECT_EQ(qobject_cast<QLineEdit*>(clear.get())->echoMode(), QLineEdit::Normal);

    FieldDefinition choice;
    choice.type = FieldType::Choose;
    choice.structure = QVariantList{QStringLiteral("Red"), QStringLiteral("Green")};
    std::unique_ptr<QWidget> popUp(FieldEditorFactory::create(choice, nullptr, cellContext));
    auto* box = qobject_cast<QComboBox*>(popUp.get());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->count(), 3); // the items and the blank choice
    emit box->activated(1);
    EXPECT_EQ(picked, box);

    FieldDefinition number;
    number.type = FieldType::Number;
    std::unique_ptr<QWidget> cell(FieldEditorFactory::create(number, nullptr, cellContext));
    auto* line = qobject_cast<QLineEdit*>(cell.get());
    ASSERT_NE(line, nullptr);
    QTest::keyClicks(line, QStringLiteral("12x"));
    EXPECT_EQ(line->text(), QStringLiteral("12"));
}
