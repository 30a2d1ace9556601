/*
 * Checks the form's field editors: what FieldEditorFactory::formEditor makes for each FieldType,
 * how each shows a stored value and hands back its undo value, and single-editor behaviours such
 * as number and choice edge values, picture keyboard clicks, date-row layout, large-text growth
 * and excerpts, separator and label-shadow looks, and deletion while a menu or file chooser is
 * open. A formtest::RecordingDelegate is attached where a test must see what an editor reports to
 * its delegate: undo entries, saves and grown heights. The picture file chooser is replaced
 * through a static call, so it outlives the editor; each test that sets it clears it again with an
 * empty function.
 */
#include "FormFixture.h"

#include "CheckboxFieldEditor.h"
#include "ChooseFieldEditor.h"
#include "CreatedModifiedFieldEditor.h"
#include "CustomComboBox.h"
#include "CustomRectButton.h"
#include "DateFieldEditor.h"
#include "DatePickerNotifyResponder.h"
#include "FieldEditor.h"
#include "FieldEditorFactory.h"
#include "FieldType.h"
#include "FormTextField.h"
#include "ImageViewTrackMouseDown.h"
#include "LargeTextFieldEditor.h"
#include "NumberFieldEditor.h"
#include "PictureFieldEditor.h"
#include "SeparatorFieldEditor.h"

#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstdlib>
#include <memory>

using formtest::RecordingDelegate;

// One row per field type: the value a record holds, how it shows, what the editor answers.
struct EditorCase {
    FieldType fieldType;
    // Compared with fieldTypeCode of the editor's type(), which need not equal the requested
    // type's code: Separator and FixedSeparator both report 9.
    int reportedType; // the kind's type(); -1: no editor
    QString stored;   // what showing gives the editor (through setText or the kind's loader)
    QString text;     // what text() answers then
    // What object() answers after showing; an invalid QVariant means the kind has no undo value
    // and the round trip is skipped.
    QVariant undoValue;
};

class EditorFactoryTest : public ::testing::TestWithParam<EditorCase> {
protected:
    // en_US is set so locale-dependent text in the editors is the same on every machine.
    void SetUp() override { QLocale::setDefault(QLocale(QStringLiteral("en_US"))); }
};

namespace {

// Picks each kind's own loader; a date reads the stored text as seconds since the epoch, an empty
// string meaning a null QDateTime, so "86400" becomes 1970-01-02 00:00 UTC.
void show(FieldEditor* editor, const QString& stored)
{
    if (auto* date = qobject_cast<DateFieldEditor*>(editor))
        date->setDate(stored.isEmpty() ? QDateTime()
                                       : QDateTime::fromSecsSinceEpoch(stored.toLongLong()));
    else if (auto* choose = qobject_cast<ChooseFieldEditor*>(editor)) {
        // Items must be present before a row is selected; with A and B, "1" selects B.
        choose->setPopUpContent({QStringLiteral("A"), QStringLiteral("B")});
        choose->setSelectedRow(stored.toLongLong());
    } else if (auto* box = qobject_cast<CheckboxFieldEditor*>(editor))
        box->setState(stored);
    else
        editor->setText(stored);
}

} // namespace

TEST_P(EditorFactoryTest, eachTypeShowsItsValueAndRoundTripsItsUndoValue)
{
    const EditorCase& c = GetParam();
    std::unique_ptr<FieldEditor> editor(FieldEditorFactory::formEditor(c.fieldType));
    // A negative reported type means the factory returns no editor and hasEditor agrees; nothing
    // else is checked.
    if (c.reportedType < 0) {
        EXPECT_EQ(editor, nullptr);
        EXPECT_FALSE(FieldEditorFactory::hasEditor(c.fieldType));
        return;
    }
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(FieldEditorFactory::hasEditor(c.fieldType));
    EXPECT_EQ(fieldTypeCode(editor->type()), c.reportedType);
    RecordingDelegate delegate;
    editor->setDelegate(&delegate);
    editor->setTitle(QStringLiteral("Label"));
    // Marked edited before showing so the test can see that showing clears the mark.
    editor->setEdited(true);

    show(editor.get(), c.stored);
    // Showing a value never talks to the delegate and ends any edit.
    EXPECT_FALSE(editor->edited());
    EXPECT_EQ(delegate.undoEntries.size(), 0);
    EXPECT_EQ(delegate.saves, 0);
    EXPECT_EQ(editor->text(), c.text);
    EXPECT_EQ(editor->object(), c.undoValue);
    EXPECT_GT(editor->viewHeight(), 0);

    // An undo value shown again marks the editor edited and gives the same value.
    if (!c.undoValue.isValid())
        return; // no undo value: calculations and separators
    const QVariant value = editor->object();
    // The editor is emptied first, so the text checked afterwards can only come from setObject.
    show(editor.get(), QString());
    editor->setObject(value);
    EXPECT_TRUE(editor->edited());
    EXPECT_EQ(editor->text(), c.text);
}

// Number shows "2.50" as "2.5"; dates answer their epoch seconds as text but a QDateTime as undo
// value; a choice answers its row as qint64. The last four rows, including the raw FieldType(19),
// get no form editor.
INSTANTIATE_TEST_SUITE_P(
    Types, EditorFactoryTest,
    ::testing::Values(
        EditorCase{FieldType::Main, 0, "Ada", "Ada", QString("Ada")},
        EditorCase{FieldType::SmallText, 1, "Small", "Small", QString("Small")},
        EditorCase{FieldType::LargeText, 2, "Long\ntext", "Long\ntext", QString("Long\ntext")},
        EditorCase{FieldType::Number, 3, "2.50", "2.5", QString("2.5")},
        EditorCase{FieldType::Date, 4, "86400", "86400", QDateTime::fromSecsSinceEpoch(86400)},
        EditorCase{FieldType::Time, 5, "3600", "3600", QDateTime::fromSecsSinceEpoch(3600)},
        EditorCase{FieldType::DateTime, 6, "90061", "90061", QDateTime::fromSecsSinceEpoch(90061)},
        EditorCase{FieldType::Image, 7, "", "", QVariantList()},
        EditorCase{FieldType::Choose, 8, "1", "1", qint64(1)},
        EditorCase{FieldType::Separator, 9, "", "", QVariant()},
        EditorCase{FieldType::FixedSeparator, 9, "", "", QVariant()},
        EditorCase{FieldType::Calculation, 11, "12.5", "12.5", QVariant()},
        EditorCase{FieldType::Email, 14, "a@b.c", "a@b.c", QString("a@b.c")},
        EditorCase{FieldType::Link, 15, "example.org", "example.org", QString("example.org")},
        EditorCase{FieldType::Checkbox, 16, "1", "1", QString("1")},
        EditorCase{FieldType::Password, 17, "pw", "pw", QString("pw")},
        EditorCase{FieldType::Phone, 18, "555", "555", QString("555")},
        EditorCase{FieldType::NumberPair, -1, "", "", QVariant()},
        EditorCase{FieldType::CreationTime, -1, "", "", QVariant()},
        EditorCase{FieldType::ModificationTime, -1, "", "", QVariant()},
        EditorCase{FieldType(19), -1, "", "", QVariant()}),
    [](const ::testing::TestParamInfo<EditorCase>& info) {
        return "type" + std::to_string(fieldTypeCode(info.param.fieldType));
    });

TEST(FieldEditors, anEmptyNumberShowsEmptyAndATextThatIsNoNumberShowsZero)
{
    // The static_cast relies on formEditor returning a NumberFieldEditor for Number; owner then
    // deletes it.
    auto* editor =
        static_cast<NumberFieldEditor*>(FieldEditorFactory::formEditor(FieldType::Number));
    std::unique_ptr<FieldEditor> owner(editor);
    // A number is shown first, so the empty text that follows must clear it rather than merely
    // stay empty.
    editor->setText(QString("12"));
    editor->setText(QString(""));
    EXPECT_EQ(editor->shownText(), QString());
    EXPECT_EQ(editor->text(), QString());
    editor->setText(QString("junk"));
    EXPECT_EQ(editor->shownText(), QString("0"));
    EXPECT_EQ(editor->text(), QString("0"));
}

TEST(FieldEditors, chooseIndexPastTheItemsShowsNothingAndReadsAsNoChoice)
{
    ChooseFieldEditor editor;
    editor.setPopUpContent({QStringLiteral("A"), QStringLiteral("B")});
    // Row 7 lies past the two items: nothing is selected and text() answers "-1".
    editor.setSelectedRow(7);
    EXPECT_EQ(editor.text(), QString("-1"));
    EXPECT_EQ(editor.popUp()->currentIndex(), -1);
    // Row -1 selects index 2, the blank entry after A and B; object() gives that index while
    // text() still answers "-1".
    editor.setSelectedRow(-1);
    EXPECT_EQ(editor.popUp()->currentIndex(), 2);
    EXPECT_EQ(editor.object(), QVariant(qint64(2)));
    EXPECT_EQ(editor.text(), QString("-1"));
    // With no items at all, row -1 still reads back as "-1".
    editor.setPopUpContent({});
    editor.setSelectedRow(-1);
    EXPECT_EQ(editor.text(), QString("-1"));
}

TEST(FieldEditors, aPictureTakesTheFocusWithTabAndSpaceOrReturnStandsForAClick)
{
    int chooserShown = 0; // an empty field asks for a file, as at a click
    PictureFieldEditor::setFileChooserOverride([&chooserShown] {
        ++chooserShown;
        return QString();
    });
    PictureFieldEditor editor;
    ImageViewTrackMouseDown* view = editor.imageView();
    // The image view is the editor's focus control and takes focus only by Tab.
    EXPECT_EQ(editor.focusControl(), view);
    EXPECT_EQ(view->focusPolicy(), Qt::TabFocus);
    int presses = 0;
    QObject::connect(view, &ImageViewTrackMouseDown::mouseDown, [&presses] { ++presses; });
    // Expected press counts are running totals: Space, Return and keypad Enter each add one, while
    // A and Ctrl+Return add none.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int presses;
    } keys[] = {{Qt::Key_Space, Qt::NoModifier, 1},
                {Qt::Key_Return, Qt::NoModifier, 2},
                {Qt::Key_Enter, Qt::KeypadModifier, 3},
                {Qt::Key_A, Qt::NoModifier, 3},
                {Qt::Key_Return, Qt::ControlModifier, 3}};
    for (const auto& k : keys) {
        QTest::keyClick(view, k.key, k.modifiers);
        EXPECT_EQ(presses, k.presses) << k.key;
    }
    // The field has no picture, so each of the three counted presses opens the chooser, as a click
    // does.
    EXPECT_EQ(chooserShown, 3);
    PictureFieldEditor::setFileChooserOverride({});
}

TEST(FieldEditors, aDatePickersButtonsStayOnANarrowRow)
{
    // Wide, a date beside another field at the default width, and narrower still: Clear stays
    // on the row at every width; the picker gives way to the buttons down to what its text
    // needs.
    const struct {
        FieldType type;
        int width;
        bool roomForAll;
    } rows[] = {{FieldType::Date, 700, true},     {FieldType::Date, 340, true},
                {FieldType::Date, 300, false},    {FieldType::Date, 260, false},
                {FieldType::DateTime, 700, true}, {FieldType::DateTime, 340, false}};
    for (const auto& [type, width, roomForAll] : rows) {
        DateFieldEditor editor(type);
        // Now adds a second button between the picker and Clear.
        editor.setShowNow(true);
        editor.setLabelWidth(90);
        editor.show(); // a shown editor lays itself out at each width, as in the form
        editor.resize(width, editor.height());
        editor.setDate(QDateTime(QDate(2025, 12, 24), QTime(9, 30)));
        // Editing shows the picker and its buttons, whose geometry is read below.
        editor.edit();
        ASSERT_TRUE(editor.isEditing());
        const QRect picker = editor.picker()->geometry();
        const QRect now = editor.nowButtonControl()->geometry();
        const QRect clear = editor.clearButton()->geometry();
        const std::string at = std::to_string(fieldTypeCode(type)) + " at " + std::to_string(width);
        // Clear must end inside the right margin at every width, down to 260.
        EXPECT_LE(clear.right(), width - FieldEditor::kRightMargin) << at;
        EXPECT_LT(now.right(), clear.left()) << at;
        // Only on rows with room for everything must the picker end before Now begins.
        if (roomForAll) {
            EXPECT_LE(picker.right(), now.left()) << at;
        }
        // At 700 the picker must be at least as wide as its size hint.
        if (width == 700) {
            EXPECT_GE(picker.width(), editor.picker()->sizeHint().width()) << at;
        }
    }
}

TEST(FieldEditors, createdModifiedRowClearsALineWithoutATime)
{
    CreatedModifiedFieldEditor row;
    row.setCreatedDate(QDateTime::fromSecsSinceEpoch(1700000000));
    row.setModifiedDate(QDateTime::fromSecsSinceEpoch(1700000000));
    EXPECT_FALSE(row.modifiedText().isEmpty());
    // A null modified date empties only the modified line; the created line keeps its text.
    row.setModifiedDate(QDateTime());
    EXPECT_TRUE(row.modifiedText().isEmpty());
    EXPECT_FALSE(row.createdText().isEmpty());
}

TEST(FieldEditors, largeTextGripKeepsTheMinimumAndReportsTheStoredHeight)
{
    LargeTextFieldEditor editor;
    RecordingDelegate delegate;
    editor.setDelegate(&delegate);
    // Starts at 200 so growth can be traced: growing by 30 reports 30 to listeners and 230 to the
    // delegate.
    editor.setOverallFieldHeight(200);
    EXPECT_EQ(editor.overallFieldHeight(), 200);
    QList<double> grown;
    QObject::connect(&editor, &LargeTextFieldEditor::viewGrew,
                     [&](double delta) { grown.append(delta); });
    editor.growBy(30);
    editor.endGrow();
    EXPECT_EQ(grown, QList<double>{30});
    EXPECT_EQ(delegate.grownHeights, QList<double>{230});
    // Shrinking by 500 stops at the minimum height of 126.
    editor.growBy(-500);
    EXPECT_EQ(editor.overallFieldHeight(), 126);
    grown.clear();
    // At the minimum a further shrink changes nothing, so no viewGrew is emitted.
    editor.growBy(-10);
    EXPECT_TRUE(grown.isEmpty());
}

// A value far longer than a form can lay out is shown by its beginning, cannot be edited there,
// and is saved whole; a value within the bound is edited as ever.
TEST(FieldEditors, aHugeLargeTextIsShownAsAnExcerptAndKeptWhole)
{
    LargeTextFieldEditor editor;
    RecordingDelegate delegate;
    editor.setDelegate(&delegate);
    // Three times the shown bound of 'x', after "Begin ", so the beginning of the excerpt can be
    // recognised.
    const QString huge =
        QStringLiteral("Begin ") + QString(LargeTextFieldEditor::kMaxShownCharacters * 3, u'x');
    editor.setText(huge);
    EXPECT_TRUE(editor.showsExcerpt());
    // The shown text may exceed the bound by at most two characters.
    EXPECT_LE(editor.textArea()->text().size(), LargeTextFieldEditor::kMaxShownCharacters + 2);
    EXPECT_TRUE(editor.textArea()->text().startsWith(QLatin1String("Begin xxx")));
    EXPECT_TRUE(editor.textArea()->isReadOnly());
    // text() and object() still answer the whole value, not the excerpt.
    EXPECT_EQ(editor.text(), huge);
    EXPECT_EQ(editor.object().toString(), huge);
    // Saving while the excerpt is shown must not cut the value down to the excerpt.
    editor.save();
    EXPECT_EQ(editor.text(), huge);

    // A short value after a huge one turns the excerpt off and makes the area editable again.
    editor.setText(QStringLiteral("short"));
    EXPECT_FALSE(editor.showsExcerpt());
    EXPECT_FALSE(editor.textArea()->isReadOnly());
    EXPECT_EQ(editor.text(), QStringLiteral("short"));
}

TEST(FieldEditors, separatorTakesOnlyTheLabelColour)
{
    SeparatorFieldEditor editor;
    editor.setTitle(QStringLiteral("Address"));
    FormLook look;
    // Label and text colours differ so the check shows that the line follows the label colour
    // only.
    look.labelColor = Qt::red;
    look.textColor = Qt::blue;
    editor.setLook(look);
    EXPECT_EQ(editor.lineColor(), QColor(Qt::red));
    EXPECT_EQ(editor.text(), QString(""));
    // A separator has no control to focus.
    EXPECT_EQ(editor.focusControl(), nullptr);
}

// A label's shadow is its text once more in the shadow's colour, two pixels down and right: what
// a drop shadow without blur draws.
TEST(FieldEditors, aLabelShadowLooksLikeADropShadowWithoutBlur)
{
    std::unique_ptr<FieldEditor> editor(
        FieldEditorFactory::formEditor(FieldType::SmallText, nullptr));
    editor->setTitle(QStringLiteral("Address"));
    editor->setLabelWidth(120);
    FormLook look;
    look.labelColor = Qt::black;
    look.labelShadow = true;
    look.labelShadowColor = Qt::red;
    editor->setLook(look);
    QLabel* title = nullptr;
    // The title is found by its text; if several labels match, the last one found is kept.
    for (QLabel* label : editor->findChildren<QLabel*>())
        if (label->text() == QStringLiteral("Address"))
            title = label;
    ASSERT_NE(title, nullptr);

    // The same label in a widget of the same size, with a drop shadow.
    QWidget referenceParent;
    referenceParent.resize(editor->size());
    auto* reference = new QLabel(title->text(), &referenceParent);
    reference->setFont(title->font());
    reference->setPalette(title->palette());
    reference->setAlignment(title->alignment());
    reference->setWordWrap(title->wordWrap());
    reference->setContentsMargins(title->contentsMargins());
    reference->setGeometry(title->geometry());
    auto* dropShadow = new QGraphicsDropShadowEffect(reference);
    dropShadow->setBlurRadius(0);
    dropShadow->setOffset(2, 2);
    dropShadow->setColor(Qt::red);
    reference->setGraphicsEffect(dropShadow);

    // Effects apply to children drawn by their parent.
    const auto drawn = [&title](QWidget& parent) {
        QImage image(title->size() + QSize(4, 4), QImage::Format_RGB32);
        image.fill(Qt::white);
        parent.render(&image, QPoint(), QRegion(QRect(title->pos(), image.size())),
                      QWidget::DrawChildren);
        return image;
    };
    const QImage shadowed = drawn(*editor);
    const QImage expected = drawn(referenceParent);
    ASSERT_EQ(shadowed.size(), expected.size());
    int red = 0, different = 0;
    for (int y = 0; y < shadowed.height(); ++y)
        for (int x = 0; x < shadowed.width(); ++x) {
            const QColor a = shadowed.pixelColor(x, y);
            const QColor b = expected.pixelColor(x, y);
            // Strongly red pixels can only come from the red shadow, since the label text is black
            // on white.
            if (a.red() > 200 && a.green() < 80)
                ++red;
            // A pixel counts as different when its summed channel difference from the reference
            // exceeds 90.
            if (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                    std::abs(a.blue() - b.blue()) >
                90)
                ++different;
        }
    // Some shadow must be drawn, and at most one pixel in a hundred may differ from the drop
    // shadow.
    EXPECT_GT(red, 10);
    EXPECT_LE(different, shadowed.width() * shadowed.height() / 100);
}

// A load may rebuild the form while an editor's menu is up: the editor goes, and its menu with
// it, once, and nothing is touched after.
TEST(FieldEditors, anEditorDeletedWhileItsMenuIsUpTakesTheMenuAlong)
{
    for (const FieldType type : {FieldType::Image, FieldType::Email}) {
        // Each editor sits in its own heap window so the window and the editor can be deleted from
        // inside the press.
        auto* window = new QWidget;
        FieldEditor* editor = FieldEditorFactory::formEditor(type);
        ASSERT_NE(editor, nullptr);
        editor->setParent(window);
        window->resize(300, 200);
        window->show();
        const QPointer<QWidget> watched = window;
        // A zero-delay timer fires only when events are processed; the check right after the emit
        // expects the window already gone, so the press must process events while its menu is up.
        QTimer::singleShot(0, qApp, [window] { delete window; });
        if (auto* picture = qobject_cast<PictureFieldEditor*>(editor)) {
            QImage image(8, 8, QImage::Format_RGB32);
            image.fill(Qt::red);
            // With a picture present the press takes the menu path instead of opening the file
            // chooser.
            picture->setImage(image);
            auto* view = picture->findChild<ImageViewTrackMouseDown*>();
            ASSERT_NE(view, nullptr);
            emit view->mouseDown(window->mapToGlobal(QPoint(10, 10)));
        } else {
            editor->setText(QStringLiteral("a@b.c"));
            auto* button = editor->findChild<QToolButton*>();
            ASSERT_NE(button, nullptr);
            emit button->pressed();
        }
        // QPointer turns null once the window, and with it the editor, has been deleted.
        EXPECT_TRUE(watched.isNull()) << fieldTypeCode(type);
    }
}

// The picture chooser is up when a load rebuilds the form: the chosen file finds no editor.
TEST(FieldEditors, aPictureChosenAfterItsEditorWentIsDropped)
{
    auto* window = new QWidget;
    auto* editor =
        qobject_cast<PictureFieldEditor*>(FieldEditorFactory::formEditor(FieldType::Image));
    ASSERT_NE(editor, nullptr);
    editor->setParent(window);
    RecordingDelegate delegate;
    editor->setDelegate(&delegate);
    const QPointer<QWidget> watched = window;
    // The chooser deletes the window, and so the editor, before returning a path to a file that
    // does not exist.
    PictureFieldEditor::setFileChooserOverride([window] {
        delete window;
        return QStringLiteral("/nonexistent/picture.png");
    });
    auto* view = editor->findChild<ImageViewTrackMouseDown*>();
    ASSERT_NE(view, nullptr);
    // The emit is made directly, without showing the window or waiting for events.
    emit view->mouseDown(QPoint(10, 10)); // no picture yet: the chooser comes at once
    PictureFieldEditor::setFileChooserOverride({});
    EXPECT_TRUE(watched.isNull());
    // The stack delegate outlives the deleted editor, so its save count stays readable; no save
    // may reach it.
    EXPECT_EQ(delegate.saves, 0);
}
