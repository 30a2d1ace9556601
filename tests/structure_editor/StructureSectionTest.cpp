/*
 * Exercises the Define Fields section of a database window, shown offscreen over a real bundle
 * file in a temporary folder. The fixture first writes the fields straight into the file through
 * DBManager. It then reads the file into a DatabaseDocument and builds a StructureSection over it
 * and a recording host. Synthetic drag, drop, mouse and key events go to the section's widgets.
 * Each outcome is checked three ways: the controller's rows, the layout stored in the file, and
 * the boxes' geometry. Undo is checked through the document's stacks, and dialogs are answered
 * through Alert's test hook and a replaceable component runner.
 */
#include "StructureSection.h"
#include "TestSupport.h"

#include "Alert.h"
#include "DBManager.h"
#include "DatabaseDocument.h"
#include "FieldPaletteView.h"
#include "FieldType.h"
#include "FormulaComponentDialog.h"
#include "ReorderList.h"
#include "SQLiteHelper.h"
#include "StructureController.h"
#include "StructureDrag.h"
#include "StructureFieldEditor.h"
#include "StructureFieldsView.h"
#include "StructureTestSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUndoGroup>
#include <QUndoStack>

#include <gtest/gtest.h>

using storetest::exec;
using storetest::query;

namespace {

// Row indices of the palette, passed to dragDataFor; only the rows these tests drag are named.
enum Palette { SmallText = 0, Number = 2, Date = 3, Image = 6, Choose = 7, Calculation = 9 };

// A database window's Define Fields section, shown offscreen over a real bundle.
class StructureSectionTest : public ::testing::Test {
protected:
    // The order matters: alerts are routed to the hook and cleared before any window opens, and
    // with a zero animation duration a gap or collapse takes its final geometry as soon as the
    // event returns, so frames can be compared at once.
    void SetUp() override
    {
        // An assertion here stops the test before any helper writes into a folder that does not
        // exist.
        ASSERT_TRUE(dir.isValid());
        Alert::TestHook::enable();
        Alert::TestHook::reset();
        StructureFieldsView::setAnimationDuration(0);
        // Each test gets a fresh bundle, so stored layouts never carry over between tests.
        bundle = storetest::makeBundle(dir.path(), QStringLiteral("Recipes.cardexo"));
    }
    // The component runner is static, and the test lambdas capture locals by reference, so it must
    // be cleared before those locals are gone.
    void TearDown() override
    {
        StructureFieldEditor::setComponentRunner(nullptr);
        // The section goes first, while the document, host and folder it was built over still
        // exist.
        section.reset();
    }

    // `fields`: label and type after the main field "Name"; `withMain` false leaves the
    // structure empty.
    void open(const QList<QPair<QString, FieldType>>& fields, const QVariantMap& options = {},
              bool withMain = true, bool shown = true)
    {
        {
            // The inner braces close this DBManager before DatabaseDocument reads the same bundle,
            // so the document sees only what is stored.
            DBManager db;
            ASSERT_TRUE(db.openDB(bundle));
            if (withMain) {
                // A negative result means the field was not added; the assertion stops the setup
                // there.
                ASSERT_GE(db.structure().addDbFieldLabel(QStringLiteral("Name"), FieldType::Main,
                                                         QVariantList{}),
                          0);
            }
            for (const auto& [label, type] : fields) {
                // Options are looked up by label; a field with no entry gets an empty list.
                ASSERT_GE(db.structure().addDbFieldLabel(label, type,
                                                         options.value(label, QVariantList{})),
                          0);
            }
        }
        // The document is read afresh from the file after the fields are written.
        document = std::make_unique<DatabaseDocument>(bundle);
        ASSERT_TRUE(document->read());
        section = std::make_unique<StructureSection>(host, *document);
        // loadDocument comes before any resize or show, so the section has its document when panes
        // are made.
        section->loadDocument(document.get());
        // A fixed size keeps the box positions, and so every point taken by at(), the same on each
        // run.
        section->view()->resize(1000, 900);
        // Passing false for `shown` lets a test look at the section before its panes are first
        // made.
        if (shown)
            showSection();
    }
    void showSection()
    {
        section->view()->show();
        section->view()->activateWindow();
        // Focus and key events reach the boxes only once the window is active; the timeout is
        // scaled for slow machines.
        ASSERT_TRUE(QTest::qWaitForWindowActive(section->view(), testsupport::scaled(5000)));
    }
    void openRecipes()
    {
        // Gives the layout "Name|Price|Qty|Notes", with each field alone on its row.
        open({{QStringLiteral("Price"), FieldType::Number},
              {QStringLiteral("Qty"), FieldType::Number},
              {QStringLiteral("Notes"), FieldType::LargeText}});
    }

    StructureController& controller() const { return section->controller(); }
    StructureFieldsView* column() const { return section->fieldsView(); }
    // Looks up the box by label in row order, so with a duplicate label the first match wins. A
    // missing label records a test failure and returns nullptr.
    StructureFieldEditor* editor(const QString& label) const
    {
        for (const QList<int>& row : controller().rows()) {
            for (int key : row) {
                if (controller().field(key)->label == label)
                    return column()->editor(key);
            }
        }
        // The failure is recorded without stopping the test, so the caller gets nullptr back.
        ADD_FAILURE() << "no box " << label.toStdString();
        return nullptr;
    }
    // A point of a box, in the column's coordinates, at fractions of its width and height.
    QPoint at(const QString& label, qreal fx, qreal fy) const
    {
        // Geometry is in the column's coordinates, the same ones the synthetic drag events use.
        const QRect r = editor(label)->geometry();
        // Example: a box at (10, 50) sized 400×80, with fx 0.9 and fy 0.5, gives the point (370,
        // 90), in its right third at half height.
        return {r.left() + int(r.width() * fx), r.top() + int(r.height() * fy)};
    }
    // Writes rows joined by '|' and the two fields of a pair joined by '+'. For example, rows
    // [[Name], [Qty, Number Field]] read "Name|Qty+Number Field".
    QString shownLayout() const
    {
        QStringList rows;
        for (const QList<int>& row : controller().rows()) {
            QStringList labels;
            for (int k : row)
                labels.append(controller().field(k)->label);
            rows.append(labels.join(QLatin1Char('+')));
        }
        return rows.join(QLatin1Char('|'));
    }
    void expectLayout(const QString& expected)
    {
        // The controller's rows must match the text layout.
        EXPECT_EQ(shownLayout(), expected);
        // The file's layout must match too, so a change is checked both as stored and as shown.
        EXPECT_EQ(structuretest::storedLayout(bundle), expected);
        // The boxes stand where the rows say, one under the other.
        int y = -1;
        // column()->editor builds a box that is not built yet, so this loop builds every box.
        for (const QList<int>& row : controller().rows()) {
            const QRect first = column()->editor(row.first())->geometry();
            // The first box of each row starts strictly below the one before it, so rows neither
            // overlap nor swap.
            EXPECT_GT(first.top(), y);
            y = first.top();
            // The second box of a pair shares the first one's top.
            if (row.size() == 2) {
                EXPECT_EQ(column()->editor(row.last())->geometry().top(), first.top());
            }
        }
    }
    // The field's stored structure value, read afresh from the file.
    QVariant storedOptions(const QString& label) const
    {
        // A new DBManager on each call reads the file itself, not the document's copy.
        DBManager db;
        EXPECT_TRUE(db.openDB(bundle));
        for (const FieldDefinition& f : db.structure().dbStructure()) {
            if (f.name == label)
                return f.structure;
        }
        // With no field of that label, an invalid QVariant is returned.
        return {};
    }
    QString lastAlert() const
    {
        const QList<AlertRequest> shown = Alert::TestHook::shown();
        // Gives an empty string when no alert has been shown.
        return shown.isEmpty() ? QString() : shown.last().messageText;
    }

    // A drag entering the column and moving to `pos`; whether the column would take it.
    bool dragTo(const QMimeData* data, QPoint pos)
    {
        // The events go straight to the column, with no platform drag loop. Enter comes first so
        // the column sees a drag start before the move.
        QDragEnterEvent enter(pos, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(column(), &enter);
        QDragMoveEvent move(pos, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton,
                            Qt::NoModifier);
        QApplication::sendEvent(column(), &move);
        // Only the move's acceptance is returned; that is the column's verdict for this position.
        return move.isAccepted();
    }
    bool drop(const QMimeData* data, QPoint pos)
    {
        // The drop is preceded by a drag to the same point, so the column has a pending drop and
        // gap as in a real drag.
        dragTo(data, pos);
        QDropEvent event(pos, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(column(), &event);
        return event.isAccepted();
    }
    bool dropPalette(int index, QPoint pos)
    {
        // The unique_ptr takes the returned data, so it is deleted when the helper returns.
        std::unique_ptr<QMimeData> data(section->palette()->dragDataFor(index));
        return drop(data.get(), pos);
    }
    bool dropField(const QString& label, QPoint pos)
    {
        // When the column gives no drag data for the box, as for the main field, false is returned
        // and no event is sent.
        std::unique_ptr<QMimeData> data(column()->dragDataFor(editor(label)->key()));
        return data && drop(data.get(), pos);
    }
    // Every box at its frame with no gap: compared before and after a drag.
    QList<QRect> frames() const
    {
        // Frames are listed in row order. Equal lists before and after a drag show that no gap
        // opened or that it closed again.
        QList<QRect> list;
        for (const QList<int>& row : controller().rows()) {
            for (int key : row)
                list.append(column()->editor(key)->geometry());
        }
        return list;
    }
    // A click on the box's indicator.
    static void clickBox(QCheckBox* box)
    {
        // The point is 6 px from the left edge at half height, on the indicator. The click goes
        // through the box's own mouse handling, as a user's would.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    }
    void typeLabel(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        // Selecting everything first makes the typed text replace the old text instead of adding
        // to it.
        edit->selectAll();
        QTest::keyClicks(edit, text);
        // Return ends the edit; the label is stored only at that point, not while typing.
        QTest::keyClick(edit, Qt::Key_Return);
    }

    // The folder and the bundle inside it are removed when the fixture is destroyed.
    QTemporaryDir dir;
    QString bundle;
    // The tests set the host's accessCodeAnswer and read back accessCodeAsked.
    structuretest::RecordingHost host;
    std::unique_ptr<DatabaseDocument> document;
    std::unique_ptr<StructureSection> section;
};

// One case of the palette-drop test; `name` becomes the test's name suffix.
struct PaletteDrop {
    const char* name;
    const char* target; // the box the drop is over; "" below the last row
    // Fractions of the target box's width and height, passed to at().
    qreal fx, fy;
    // The expected layout in shownLayout's format.
    const char* layout;
};

class PaletteDropTest : public StructureSectionTest,
                        public ::testing::WithParamInterface<PaletteDrop> {};

TEST_P(PaletteDropTest, PaletteEntryLandsWhereTheGapOpened)
{
    openRecipes();
    // Each case drags the Number palette row; only the drop point changes.
    const PaletteDrop& c = GetParam();
    const QList<QRect> before = frames();
    // With no target, the point is 200 px in and 5 px above the column's bottom, which lies below
    // the last row.
    const QPoint pos = QString::fromLatin1(c.target).isEmpty()
                           ? QPoint(200, column()->height() - 5)
                           : at(QString::fromLatin1(c.target), c.fx, c.fy);
    std::unique_ptr<QMimeData> data(section->palette()->dragDataFor(Number));
    ASSERT_TRUE(dragTo(data.get(), pos));
    // The pending drop is valid while the drag hovers over a place where it can land.
    EXPECT_TRUE(column()->pendingDrop().valid);
    // The gap opens, except at the end where no row is in the way.
    if (*c.target)
        EXPECT_NE(frames(), before);
    else
        EXPECT_EQ(frames(), before);
    // The drop is sent directly because dragTo has already hovered. Only a copy action is offered,
    // as a palette drag gives.
    QDropEvent event(pos, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(column(), &event);
    EXPECT_TRUE(event.isAccepted());
    expectLayout(QString::fromLatin1(c.layout));
    // A finished drop clears the pending state, so a later drag starts without a stale gap.
    EXPECT_FALSE(column()->pendingDrop().valid);
}

// The case names become the test names, through the lambda at the end. In the first case the upper
// half of the main field still places the new field below it, so "Name" stays first.
INSTANTIATE_TEST_SUITE_P(
    Places, PaletteDropTest,
    ::testing::Values(
        PaletteDrop{"UpperHalfOfMainFieldGoesBelowIt", "Name", 0.5, 0.1,
                    "Name|Number Field|Price|Qty|Notes"},
        PaletteDrop{"BelowTheLastRowAppends", "", 0, 0, "Name|Price|Qty|Notes|Number Field"},
        PaletteDrop{"RightThirdPairsOnTheRight", "Qty", 0.9, 0.5,
                    "Name|Price|Qty+Number Field|Notes"},
        PaletteDrop{"LeftThirdPairsOnTheLeft", "Qty", 0.1, 0.5,
                    "Name|Price|Number Field+Qty|Notes"},
        PaletteDrop{"LowerHalfGoesAfter", "Price", 0.5, 0.9, "Name|Price|Number Field|Qty|Notes"}),
    [](const ::testing::TestParamInfo<PaletteDrop>& info) { return std::string(info.param.name); });

TEST_F(StructureSectionTest, FieldDragMovesAndPairsAndTheMainFieldStaysPut)
{
    openRecipes();
    // The upper part of Price places Notes before it, on a row of its own.
    ASSERT_TRUE(dropField(QStringLiteral("Notes"), at(QStringLiteral("Price"), 0.5, 0.1)));
    expectLayout(QStringLiteral("Name|Notes|Price|Qty"));
    // Qty dropped on the right third of Notes joins its row on the right, giving "Notes+Qty".
    ASSERT_TRUE(dropField(QStringLiteral("Qty"), at(QStringLiteral("Notes"), 0.9, 0.5)));
    expectLayout(QStringLiteral("Name|Notes+Qty|Price"));
    // Dropping a field beside itself, or on its own single row, is refused.
    EXPECT_FALSE(dropField(QStringLiteral("Price"), at(QStringLiteral("Price"), 0.9, 0.5)));
    // At a fraction of 0.2 the point is in Price's upper half, which for a single row means its
    // own place, so the drop is refused.
    EXPECT_FALSE(dropField(QStringLiteral("Price"), at(QStringLiteral("Price"), 0.5, 0.2)));
    // A field of a pair dropped on its own row as a row of its own splits the pair.
    ASSERT_TRUE(dropField(QStringLiteral("Qty"), at(QStringLiteral("Qty"), 0.5, 0.1)));
    // Qty leaves the pair and takes its own row above Notes.
    expectLayout(QStringLiteral("Name|Qty|Notes|Price"));

    // The main field never drags, also after its box was collapsed and expanded, and the
    // field below it still does.
    StructureFieldEditor* main = editor(QStringLiteral("Name"));
    // Both states are checked because collapsing rebuilds or resizes the box. Drag data must still
    // be withheld from the main field afterwards.
    for (bool collapsed : {true, false}) {
        main->setCollapsed(collapsed);
        // nullptr means the column offers no drag at all for that key.
        EXPECT_EQ(column()->dragDataFor(main->key()), nullptr);
        std::unique_ptr<QMimeData> below(
            column()->dragDataFor(editor(QStringLiteral("Qty"))->key()));
        EXPECT_NE(below, nullptr);
    }
}

TEST_F(StructureSectionTest, ForeignAndRefusedDropsChangeNothingAndCloseTheGap)
{
    openRecipes();
    // The frames are taken before any drag, as the state every refused drag must leave behind.
    const QList<QRect> before = frames();
    const QPoint pos = at(QStringLiteral("Qty"), 0.9, 0.5);
    // A second palette has its own owner, so its drag data does not belong to this window.
    FieldPaletteView otherPalette; // another window's palette
    std::unique_ptr<QMimeData> foreign(otherPalette.dragDataFor(Number));
    auto forged = std::make_unique<QMimeData>();
    // A hand-made payload under the field-drag format, not produced by the column.
    forged->setData(StructureDrag::kFieldType, "0x55d0c0ffee:1");
    auto text = std::make_unique<QMimeData>();
    text->setText(QStringLiteral("Number Field"));
    // The format and owner are right, but row 99 is past the end of the palette.
    std::unique_ptr<QMimeData> badIndex(
        StructureDrag::make(StructureDrag::kPaletteType, section->palette()->owner(), 99));
    // Each payload must be refused at the move and open no gap, and the drop must be refused as
    // well.
    for (const QMimeData* data : {foreign.get(), forged.get(), text.get()}) {
        EXPECT_FALSE(dragTo(data, pos));
        EXPECT_EQ(frames(), before);
        EXPECT_FALSE(drop(data, pos));
    }
    // A palette row that does not exist is refused like a foreign drag.
    EXPECT_FALSE(dragTo(badIndex.get(), pos));
    // The drop is refused as well, and the rows keep their frames.
    EXPECT_FALSE(drop(badIndex.get(), pos));
    EXPECT_EQ(frames(), before);

    // A gap that opened closes when the drag moves where it cannot drop, and when it leaves.
    std::unique_ptr<QMimeData> own(column()->dragDataFor(editor(QStringLiteral("Price"))->key()));
    // The upper half of Notes is a valid place for Price, so a gap opens.
    ASSERT_TRUE(dragTo(own.get(), at(QStringLiteral("Notes"), 0.5, 0.1)));
    EXPECT_NE(frames(), before);
    EXPECT_FALSE(dragTo(own.get(), at(QStringLiteral("Price"), 0.9, 0.5)));
    EXPECT_EQ(frames(), before);
    ASSERT_TRUE(dragTo(own.get(), at(QStringLiteral("Notes"), 0.5, 0.1)));
    // A leave event with no position is enough for the column to close the gap.
    QDragLeaveEvent leave;
    QApplication::sendEvent(column(), &leave);
    EXPECT_EQ(frames(), before);

    // A drop the file refuses: the alert, the rows as they were, no gap.
    const SQLiteHelper::TestHook::TriggersRun triggersRun; // the file refuses through a trigger
    // The trigger aborts every insert into fields_table, so adding any field fails inside the
    // file.
    exec(bundle, QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON fields_table BEGIN "
                                "SELECT RAISE(ABORT, 'refused'); END"));
    // The failed insert shows an alert and the drop is reported as refused. The gap closes and
    // both rows and file stay as they were.
    EXPECT_FALSE(dropPalette(Number, pos));
    EXPECT_EQ(Alert::TestHook::shown().last().informativeText,
              QStringLiteral("Error adding new field"));
    EXPECT_EQ(frames(), before);
    expectLayout(QStringLiteral("Name|Price|Qty|Notes"));
}

TEST_F(StructureSectionTest, DropIntoAnEmptyStructureTakesTheFirstRow)
{
    // With `withMain` false there is no main field, so the structure starts with no rows.
    open({}, {}, false);
    // Any point in the empty column takes the first row.
    ASSERT_TRUE(dropPalette(SmallText, QPoint(100, 100)));
    EXPECT_EQ(shownLayout(), QStringLiteral("Small Text Field"));
}

TEST_F(StructureSectionTest, LabelsAndOptionsAreStoredFromTheBoxes)
{
    // Due and Photo start with options {false}; Price has none and Paid uses its type's defaults.
    open({{QStringLiteral("Price"), FieldType::Number},
          {QStringLiteral("Due"), FieldType::Date},
          {QStringLiteral("Photo"), FieldType::Image},
          {QStringLiteral("Paid"), FieldType::Checkbox}},
         {{QStringLiteral("Due"), QVariantList{false}},
          {QStringLiteral("Photo"), QVariantList{false}}});
    // The box reflects the stored false option.
    EXPECT_FALSE(editor(QStringLiteral("Due"))->optionBox()->isChecked());
    StructureFieldEditor* price = editor(QStringLiteral("Price"));
    price->labelEdit()->setFocus();
    price->labelEdit()->selectAll();
    // Typing without Return changes only the box, as the next checks show.
    QTest::keyClicks(price->labelEdit(), QStringLiteral("Cost"));
    // The title follows the typing; the file gets the label when the edit ends.
    EXPECT_EQ(price->titleLabel()->text(), QStringLiteral("Cost"));
    EXPECT_EQ(structuretest::storedLayout(bundle), QStringLiteral("Name|Price|Due|Photo|Paid"));
    // Return ends the edit, and the renamed label is stored.
    QTest::keyClick(price->labelEdit(), Qt::Key_Return);
    EXPECT_EQ(structuretest::storedLayout(bundle), QStringLiteral("Name|Cost|Due|Photo|Paid"));
    // The box being edited stays highlighted after its edit ends.
    EXPECT_TRUE(price->isHighlighted());

    // A duplicate label: the warning, and the box shows the stored label again.
    typeLabel(editor(QStringLiteral("Due"))->labelEdit(), QStringLiteral("Cost"));
    // Due is renamed to the label Cost already uses, which brings up the warning.
    EXPECT_EQ(lastAlert(), QStringLiteral("Warning"));
    EXPECT_EQ(editor(QStringLiteral("Due"))->labelEdit()->text(), QStringLiteral("Due"));
    EXPECT_EQ(structuretest::storedLayout(bundle), QStringLiteral("Name|Cost|Due|Photo|Paid"));

    // One click stores the flipped option straight away as {true}.
    clickBox(editor(QStringLiteral("Due"))->optionBox());
    EXPECT_EQ(storedOptions(QStringLiteral("Due")), QVariant(QVariantList{true}));
    clickBox(editor(QStringLiteral("Photo"))->optionBox());
    EXPECT_EQ(storedOptions(QStringLiteral("Photo")), QVariant(QVariantList{true}));
    // A checkbox field's caption starts as "Yes" and is stored under the "Caption" key of a map.
    EXPECT_EQ(editor(QStringLiteral("Paid"))->captionEdit()->text(), QStringLiteral("Yes"));
    typeLabel(editor(QStringLiteral("Paid"))->captionEdit(), QStringLiteral("Settled"));
    EXPECT_EQ(storedOptions(QStringLiteral("Paid")).toMap().value(QStringLiteral("Caption")),
              QVariant(QStringLiteral("Settled")));

    // Undo through the window's group takes the changes back, newest first.
    QUndoGroup group;
    // Both stacks are added as a window would. Only the Structure stack is active, so undo and
    // redo go to it.
    group.addStack(document->undoStack(DatabaseDocument::Section::Use));
    group.addStack(document->undoStack(DatabaseDocument::Section::Structure));
    group.setActiveStack(document->undoStack(DatabaseDocument::Section::Structure));
    // The changes were stored as four steps: rename, Due option, Photo option, caption. The
    // refused duplicate rename added no step, which is why four undos reach the rename.
    group.undo();
    EXPECT_EQ(editor(QStringLiteral("Paid"))->captionEdit()->text(), QStringLiteral("Yes"));
    // These two undos take back the Photo option and then the Due option.
    group.undo();
    group.undo();
    EXPECT_FALSE(editor(QStringLiteral("Due"))->optionBox()->isChecked());
    EXPECT_EQ(storedOptions(QStringLiteral("Due")), QVariant(QVariantList{false}));
    // The fourth undo restores the label "Price" in both box and file.
    group.undo();
    EXPECT_EQ(editor(QStringLiteral("Price"))->labelEdit()->text(), QStringLiteral("Price"));
    EXPECT_EQ(structuretest::storedLayout(bundle), QStringLiteral("Name|Price|Due|Photo|Paid"));
    // After redo the box is found again by its label Cost.
    group.redo();
    EXPECT_EQ(editor(QStringLiteral("Cost"))->titleLabel()->text(), QStringLiteral("Cost"));
}

TEST_F(StructureSectionTest, UndoThroughTheWindowGroupFollowsDropsAndDeletes)
{
    openRecipes();
    QUndoGroup group;
    group.addStack(document->undoStack(DatabaseDocument::Section::Structure));
    group.setActiveStack(document->undoStack(DatabaseDocument::Section::Structure));
    // The Number palette entry is paired to the right of Price.
    ASSERT_TRUE(dropPalette(Number, at(QStringLiteral("Price"), 0.9, 0.5)));
    // The lower half of Name places Notes right after it.
    ASSERT_TRUE(dropField(QStringLiteral("Notes"), at(QStringLiteral("Name"), 0.5, 0.9)));
    // The queued answer 0 confirms the delete question that the remove button asks.
    Alert::TestHook::pushAnswer(0);
    QTest::mouseClick(editor(QStringLiteral("Qty"))->removeButton(), Qt::LeftButton);
    // The delete finishes only once pending events run.
    QApplication::processEvents();
    expectLayout(QStringLiteral("Name|Notes|Price+Number Field"));
    // Undo goes newest first: the delete, then the move, then the palette drop.
    group.undo();
    expectLayout(QStringLiteral("Name|Notes|Price+Number Field|Qty"));
    group.undo();
    expectLayout(QStringLiteral("Name|Price+Number Field|Qty|Notes"));
    group.undo();
    expectLayout(QStringLiteral("Name|Price|Qty|Notes"));
    // After the drop is undone its box is gone as well, leaving the four boxes of the original
    // fields.
    EXPECT_EQ(column()->builtEditors().size(), 4);
    // Redo brings back only the palette drop; the move and delete stay undone.
    group.redo();
    expectLayout(QStringLiteral("Name|Price+Number Field|Qty|Notes"));
}

TEST_F(StructureSectionTest, CollapsingMovesOnlyTheRowsBelow)
{
    openRecipes();
    StructureFieldEditor* price = editor(QStringLiteral("Price"));
    // Name is above Price, so its frame must not change.
    const QRect name = editor(QStringLiteral("Name"))->geometry();
    const int qtyTop = editor(QStringLiteral("Qty"))->geometry().top();
    const int expanded = price->height();
    QTest::mouseClick(price->disclosureButton(), Qt::LeftButton);
    ASSERT_TRUE(price->isCollapsed());
    // Example: expanded at 200 px and collapsed at 60 px gives a shrink of 140, so Qty's top moves
    // from 500 to 360.
    const int shrink = expanded - price->height();
    EXPECT_GT(shrink, 0);
    EXPECT_EQ(editor(QStringLiteral("Name"))->geometry(), name);
    // Only rows below the collapsed box move, each by exactly the height it lost.
    EXPECT_EQ(editor(QStringLiteral("Qty"))->geometry().top(), qtyTop - shrink);
    QTest::mouseClick(price->disclosureButton(), Qt::LeftButton);
    EXPECT_EQ(editor(QStringLiteral("Qty"))->geometry().top(), qtyTop);
}

TEST_F(StructureSectionTest, ChooseItemsAreEditedInTheBox)
{
    open({{QStringLiteral("Course"), FieldType::Choose}},
         {{QStringLiteral("Course"), QVariantList{"Soup", "Main", "Dessert"}}});
    // Course starts with the three stored items.
    StructureFieldEditor* course = editor(QStringLiteral("Course"));
    ReorderList* items = course->itemList();
    ASSERT_EQ(items->count(), 3);
    // A screen reader names the list as its label reads.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(items)->text(QAccessible::Name), "Items");
    // The alert count taken here shows later whether a remove asked a question.
    const int alerts = int(Alert::TestHook::shown().size());

    // Remove and edit with nothing selected do nothing.
    items->setCurrentRow(-1);
    // With no current row, remove and edit do nothing, so no inline editor opens and the file
    // keeps three items.
    QTest::mouseClick(course->removeRowButton(), Qt::LeftButton);
    QTest::mouseClick(course->editButton(), Qt::LeftButton);
    EXPECT_EQ(items->viewport()->findChild<QLineEdit*>(), nullptr);
    EXPECT_EQ(storedOptions(QStringLiteral("Course")).toStringList().size(), 3);

    // Add stores the new item at once. Its name counts from the list size, so three items give
    // "Item 4".
    QTest::mouseClick(course->addButton(), Qt::LeftButton);
    EXPECT_EQ(storedOptions(QStringLiteral("Course")).toStringList(),
              (QStringList{"Soup", "Main", "Dessert", "Item 4"}));
    // The new item opens for its name.
    ASSERT_TRUE(testsupport::waitUntil([&] { return items->viewport()->findChild<QLineEdit*>(); }));
    // The inline editor opens after the click returns, which is why the test waited for it.
    auto* itemEditor = items->viewport()->findChild<QLineEdit*>();
    EXPECT_EQ(itemEditor->text(), QStringLiteral("Item 4"));
    itemEditor->selectAll();
    QTest::keyClicks(itemEditor, QStringLiteral("Cheese"));
    QTest::keyClick(itemEditor, Qt::Key_Return);
    // The renamed item may be stored later than the keypress, so the test waits for it.
    const QStringList renamed{"Soup", "Main", "Dessert", "Cheese"};
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return storedOptions(QStringLiteral("Course")).toStringList() == renamed; }));

    // An item added in this visit goes without the question; an older one asks "Caution".
    items->setCurrentRow(3);
    // Cheese was added in this visit, so it is removed with no question, and the alert count does
    // not change.
    QTest::mouseClick(course->removeRowButton(), Qt::LeftButton);
    EXPECT_EQ(Alert::TestHook::shown().size(), alerts);
    EXPECT_EQ(items->count(), 3);
    items->setCurrentRow(0);
    // Soup is older than this visit, so a question is asked. Answer 1 cancels it and the list
    // keeps three items.
    Alert::TestHook::pushAnswer(1); // Cancel
    QTest::mouseClick(course->removeRowButton(), Qt::LeftButton);
    EXPECT_EQ(lastAlert(), QStringLiteral("Caution"));
    EXPECT_EQ(items->count(), 3);

    // A drag within the list reorders; a drag from another list is refused.
    std::unique_ptr<QMimeData> own(
        StructureDrag::make(StructureDrag::kRowType, 0, 0)); // another list's owner
    // The point is 4 px right of and 2 px above the bottom-left corner of the last item, inside
    // its lower edge.
    const QPoint end = items->visualItemRect(items->item(2)).bottomLeft() + QPoint(4, -2);
    QDropEvent foreign(end, Qt::MoveAction, own.get(), Qt::LeftButton, Qt::NoModifier);
    // The payload's owner is 0, not this list, so the drop is refused and the order stays as it
    // was.
    QApplication::sendEvent(items->viewport(), &foreign);
    EXPECT_EQ(storedOptions(QStringLiteral("Course")).toStringList(),
              (QStringList{"Soup", "Main", "Dessert"}));
    int dropped = -1;
    QObject::connect(items, &ReorderList::rowDropped, [&](int, int to) { dropped = to; });
    // A point in the last item's lower part gives insert index 3, past the last of three rows.
    EXPECT_EQ(items->dropRowAt(end), 3);
    // The signal is emitted directly, as a drop within the list would emit it. Moving row 0 to
    // index 3 puts Soup last.
    emit items->rowDropped(0, 3);
    EXPECT_EQ(dropped, 3);
    EXPECT_EQ(storedOptions(QStringLiteral("Course")).toStringList(),
              (QStringList{"Main", "Dessert", "Soup"}));
    // The current item follows the moved item.
    EXPECT_EQ(items->currentItem()->text(), QStringLiteral("Soup"));
}

TEST_F(StructureSectionTest, FormulaIsBuiltThroughTheComponentWindow)
{
    openRecipes();
    // The lower half of Notes places the new Calculation field after it, on its own row.
    ASSERT_TRUE(dropPalette(Calculation, at(QStringLiteral("Notes"), 0.5, 0.9)));
    StructureFieldEditor* calc = editor(QStringLiteral("Calculation Field"));
    // A formula with no tokens reads "Not yet defined.", and there is nothing to remove.
    EXPECT_EQ(calc->formulaLabel()->text(), QStringLiteral("Not yet defined."));
    EXPECT_FALSE(calc->removeRowButton()->isEnabled());

    // Each run of the window chooses one row of one of its lists.
    QList<std::pair<bool, int>> choices{{true, 0}, {false, 2}, {true, 1}};
    // The runner stands in for running the dialog. Confirm stays disabled until a row is chosen,
    // and the dialog's own result is returned after the click.
    StructureFieldEditor::setComponentRunner([&](FormulaComponentDialog& dialog) {
        // Each click takes the next choice: fields row 0, operators row 2, then fields row 1,
        // which together give "Price * Qty ".
        const auto [field, row] = choices.takeFirst();
        QListWidget* list = field ? dialog.fieldsList() : dialog.operatorList();
        EXPECT_FALSE(dialog.confirmButton()->isEnabled());
        list->setCurrentRow(row);
        EXPECT_TRUE(dialog.confirmButton()->isEnabled());
        dialog.confirmButton()->click();
        return dialog.result();
    });
    // Each click on add runs the component window once.
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(calc->addButton(), Qt::LeftButton);
    EXPECT_EQ(calc->formulaLabel()->text(), QStringLiteral("Price * Qty "));
    // The last added token, at row 2, is current.
    EXPECT_EQ(calc->itemList()->currentRow(), 2);
    // The three tokens are stored as a list of three.
    EXPECT_EQ(storedOptions(QStringLiteral("Calculation Field")).toList().size(), 3);

    // Closing the window by its title bar, or editing with no token selected, changes nothing.
    StructureFieldEditor::setComponentRunner([](FormulaComponentDialog& dialog) {
        // A row is chosen, but the close is queued to run inside exec. The dialog is shut as by
        // its title bar, so nothing is added.
        dialog.fieldsList()->setCurrentRow(0);
        QTimer::singleShot(0, &dialog, [&dialog] { dialog.close(); });
        return dialog.exec();
    });
    QTest::mouseClick(calc->addButton(), Qt::LeftButton);
    // With no token selected, edit does nothing.
    calc->itemList()->setCurrentRow(-1);
    QTest::mouseClick(calc->editButton(), Qt::LeftButton);
    EXPECT_EQ(storedOptions(QStringLiteral("Calculation Field")).toList().size(), 3);

    calc->itemList()->setCurrentRow(-1);
    // With no token selected, remove does nothing.
    QTest::mouseClick(calc->removeRowButton(), Qt::LeftButton);
    EXPECT_EQ(storedOptions(QStringLiteral("Calculation Field")).toList().size(), 3);
    // Four steps are on the stack: the palette drop and the three tokens. The cancelled add and
    // the empty edit and remove pushed none.
    EXPECT_EQ(document->undoStack(DatabaseDocument::Section::Structure)->count(), 4);

    // Removing the last token leaves an incomplete formula.
    calc->itemList()->setCurrentRow(2);
    // Removing the last token of "Price * Qty " leaves "Price *", which is shown as undefined.
    QTest::mouseClick(calc->removeRowButton(), Qt::LeftButton);
    EXPECT_EQ(calc->formulaLabel()->text(), QStringLiteral("Not yet defined."));
    // The selection moves to the token before the removed one.
    EXPECT_EQ(calc->itemList()->currentRow(), 1);

    // Deleting a number the formula uses shows "Not Found" in its place.
    Alert::TestHook::pushAnswer(0);
    // The queued answer confirms the delete of Price.
    QTest::mouseClick(editor(QStringLiteral("Price"))->removeButton(), Qt::LeftButton);
    QApplication::processEvents();
    // The token that named the deleted field now shows "Not Found".
    EXPECT_EQ(calc->itemList()->item(0)->text(), QStringLiteral("Not Found"));
}

// The window closes while the component window is up (the database closed from elsewhere):
// the component window goes with it, once, and its answer finds no box.
TEST_F(StructureSectionTest, theComponentWindowGoesWithItsClosedWindow)
{
    openRecipes();
    ASSERT_TRUE(dropPalette(Calculation, at(QStringLiteral("Notes"), 0.5, 0.9)));
    StructureFieldEditor* calc = editor(QStringLiteral("Calculation Field"));
    bool ran = false;
    // The runner chooses a row and confirms, then destroys the whole section while the component
    // window is still up.
    StructureFieldEditor::setComponentRunner([&](FormulaComponentDialog& dialog) {
        ran = true;
        // The QPointer becomes null when the dialog is deleted, which shows the dialog went with
        // the section.
        const QPointer<FormulaComponentDialog> guard(&dialog);
        dialog.fieldsList()->setCurrentRow(0);
        dialog.confirmButton()->click();
        section.reset();
        EXPECT_TRUE(guard.isNull());
        // Accepted is returned after everything is gone, so the box must handle an answer that no
        // longer has a box.
        return int(QDialog::Accepted);
    });
    QTest::mouseClick(calc->addButton(), Qt::LeftButton);
    EXPECT_TRUE(ran);
    // The section stays reset; the test passes when the add click returns without touching what
    // was destroyed.
    EXPECT_EQ(section, nullptr);
}

TEST_F(StructureSectionTest, FormulaBoxWarnsUntilThereIsANumberField)
{
    // Total is a calculation field, and the structure has no number field yet.
    open({{QStringLiteral("Total"), FieldType::Calculation}});
    StructureFieldEditor* total = editor(QStringLiteral("Total"));
    EXPECT_FALSE(total->warningLabel()->isHidden());
    // Either test passes, so the list may be hidden itself or through a hidden parent.
    EXPECT_TRUE(total->itemList()->isHidden() || !total->itemList()->isVisibleTo(total));
    // A number field added below Total removes the warning and shows the token list.
    ASSERT_TRUE(dropPalette(Number, at(QStringLiteral("Total"), 0.5, 0.9)));
    EXPECT_TRUE(total->warningLabel()->isHidden());
    EXPECT_TRUE(total->itemList()->isVisibleTo(total));
}

TEST_F(StructureSectionTest, ProtectionStaysOnWhenTheAccessCodeIsRefused)
{
    // Secret starts with "Ask" true in its options map.
    open({{QStringLiteral("Secret"), FieldType::Password}},
         {{QStringLiteral("Secret"), QVariantMap{{QStringLiteral("Ask"), true}}}});
    QCheckBox* ask = editor(QStringLiteral("Secret"))->optionBox();
    ASSERT_TRUE(ask->isChecked());
    // Unchecking asks the host for the access code; a refusal must keep protection on.
    host.accessCodeAnswer = false;
    clickBox(ask);
    // The host is asked exactly once per click.
    EXPECT_EQ(host.accessCodeAsked, 1);
    EXPECT_TRUE(ask->isChecked());
    EXPECT_TRUE(
        storedOptions(QStringLiteral("Secret")).toMap().value(QStringLiteral("Ask")).toBool());
    // A refused change leaves no undo step behind.
    EXPECT_EQ(document->undoStack(DatabaseDocument::Section::Structure)->count(), 0);
    // With the code accepted, the same click turns protection off and stores false.
    host.accessCodeAnswer = true;
    clickBox(ask);
    EXPECT_FALSE(ask->isChecked());
    EXPECT_FALSE(
        storedOptions(QStringLiteral("Secret")).toMap().value(QStringLiteral("Ask")).toBool());
}

TEST_F(StructureSectionTest, SectionIsTheShellsDefineFieldsAndKeepsItsPanesApart)
{
    openRecipes();
    // A second section is built through the interface pointer, and dynamic_cast confirms its
    // concrete type.
    std::unique_ptr<StructureSectionInterface> made =
        std::make_unique<StructureSection>(host, *document);
    EXPECT_NE(dynamic_cast<StructureSection*>(made.get()), nullptr);
    QAction action;
    // validate with 0 and a bare action reports false.
    EXPECT_FALSE(made->validate(0, action));

    // The view's minimum width is at least the two pane minimums together, 199 and 542.
    EXPECT_GE(section->view()->minimumWidth(), 199 + 542);
    // The splitter cannot squeeze either pane below its minimum, whichever side is shrunk.
    section->splitter()->setSizes({10, 2000});
    EXPECT_GE(section->splitter()->sizes().first(), 199);
    section->splitter()->setSizes({2000, 10});
    EXPECT_GE(section->splitter()->sizes().last(), 542);

    // Leaving the section ends the visit: no box stays highlighted.
    editor(QStringLiteral("Price"))->labelEdit()->setFocus();
    // Giving the label focus highlights its box.
    EXPECT_TRUE(editor(QStringLiteral("Price"))->isHighlighted());
    // hasChangesToSave reports false here, and the same call clears the highlight.
    EXPECT_FALSE(section->hasChangesToSave());
    EXPECT_FALSE(editor(QStringLiteral("Price"))->isHighlighted());
}

TEST_F(StructureSectionTest, panesAreMadeWhenFirstShownWithTheFieldsOfThatMoment)
{
    // With `shown` false the section has its document, but no window has been shown.
    open({{QStringLiteral("Price"), FieldType::Number}, {QStringLiteral("Qty"), FieldType::Number}},
         {}, true, false);
    // Before the first show neither pane exists and no boxes are built.
    EXPECT_EQ(section->palette(), nullptr);
    EXPECT_EQ(section->fieldsView(), nullptr);
    EXPECT_TRUE(section->view()->findChildren<StructureFieldEditor*>().isEmpty());
    // The minimum width is already set before the panes exist.
    EXPECT_GE(section->view()->minimumWidth(), 199 + 542);
    EXPECT_FALSE(section->hasChangesToSave());

    // Fields added meanwhile are there when the panes are made.
    ASSERT_GT(document->addField(QStringLiteral("Notes"), FieldType::LargeText, QVariantList{}), 0);
    // A field added through the document does not make the panes.
    EXPECT_EQ(section->fieldsView(), nullptr);

    // Showing makes both panes, with the fields stored at that moment, Notes included.
    showSection();
    ASSERT_NE(section->palette(), nullptr);
    ASSERT_NE(section->fieldsView(), nullptr);
    EXPECT_TRUE(section->palette()->isVisible());
    EXPECT_TRUE(section->fieldsView()->isVisible());
    EXPECT_GT(section->palette()->count(), 0);
    // Notes comes last, after the fields that were there from the start.
    expectLayout(QStringLiteral("Name|Price|Qty|Notes"));

    // The panes work as when made at once.
    ASSERT_TRUE(dropPalette(Number, at(QStringLiteral("Qty"), 0.9, 0.5)));
    // A drop in the lazily made panes works as in panes made at once.
    expectLayout(QStringLiteral("Name|Price|Qty+Number Field|Notes"));
    // Undo through the stack directly, without a group, also restores the layout.
    document->undoStack(DatabaseDocument::Section::Structure)->undo();
    expectLayout(QStringLiteral("Name|Price|Qty|Notes"));
}

// Sixty fields of three kinds: more than a window shows.
QList<QPair<QString, FieldType>> manyFields()
{
    // Every tenth field is Choose, other even ones Number, odd ones SmallText. For example, 10 is
    // Choose, 4 is Number and 7 is SmallText. With Name that makes 61 rows.
    QList<QPair<QString, FieldType>> fields;
    for (int i = 1; i <= 60; ++i) {
        const FieldType type = i % 10 == 0  ? FieldType::Choose
                               : i % 2 == 0 ? FieldType::Number
                                            : FieldType::SmallText;
        fields.append({QStringLiteral("Field %1").arg(i), type});
    }
    return fields;
}

class ManyFieldsTest : public StructureSectionTest {
protected:
    // The first scroll area under the view holds the column.
    QScrollArea* scrollArea() const { return section->view()->findChild<QScrollArea*>(); }
    int rowOfBox(QWidget* widget) const
    {
        // `holding` maps a focused widget to the box it belongs to. A widget outside every box, or
        // null, gives -1.
        const StructureFieldEditor* box = StructureFieldEditor::holding(widget);
        for (int r = 0; box && r < controller().rows().size(); ++r) {
            if (controller().rows().at(r).contains(box->key()))
                return r;
        }
        return -1;
    }
    // Every box, built now where it was not, stands below the one before it.
    void expectBoxesStacked()
    {
        // Bottoms are compared with each row's first box only, and every box must have a height.
        int bottom = -1;
        for (const QList<int>& row : controller().rows()) {
            const QRect box = column()->editor(row.first())->geometry();
            // The label in the message shows which row broke the order.
            EXPECT_GT(box.top(), bottom) << controller().field(row.first())->label.toStdString();
            EXPECT_GT(box.height(), 0);
            bottom = box.bottom();
        }
        // The last box must end inside the column, so the scroll range covers every row.
        EXPECT_LE(bottom, column()->height());
    }
};

TEST_F(ManyFieldsTest, BoxesAreBuiltAsTheyComeIntoSight)
{
    open(manyFields());
    // The rows are copied once, so later builds cannot change the list being checked.
    const StructureRows rows = controller().rows();
    const QRect shown = scrollArea()->viewport()->rect();
    int built = 0;
    for (const QList<int>& row : rows) {
        StructureFieldEditor* box = column()->builtEditor(row.first());
        built += box ? 1 : 0;
        // Whatever the window shows has its box.
        const QRect frame = box ? box->geometry().translated(column()->pos()) : QRect();
        if (box && frame.intersects(shown)) {
            EXPECT_TRUE(box->isVisible());
        }
    }
    // The first row is built at once.
    EXPECT_NE(column()->builtEditor(rows.first().first()), nullptr);
    // Fewer boxes than rows are built while only the top is in sight.
    EXPECT_LT(built, rows.size());

    // Scrolled to the end, the last boxes are there, in their places below the others.
    scrollArea()->verticalScrollBar()->setValue(scrollArea()->verticalScrollBar()->maximum());
    // Pending events run so the scroll can build the boxes that came into sight.
    QApplication::processEvents();
    StructureFieldEditor* last = column()->builtEditor(rows.last().first());
    ASSERT_NE(last, nullptr);
    // The last box is now built and stands inside the visible area.
    EXPECT_TRUE(last->geometry().translated(column()->pos()).intersects(shown));
    EXPECT_EQ(last->labelEdit()->text(), QStringLiteral("Field 60"));
    expectBoxesStacked();
}

TEST_F(ManyFieldsTest, TabAndBacktabGoFromBoxToBoxInRowOrder)
{
    open(manyFields());
    const int rowCount = int(controller().rows().size());
    editor(QStringLiteral("Name"))->labelEdit()->setFocus();
    ASSERT_TRUE(testsupport::waitUntil([] { return QApplication::focusWidget(); }));
    int row = 0;
    // Each Tab stays in the same row or moves to the next one. The limit of 400 presses ends the
    // loop if focus stalls.
    for (int presses = 0; presses < 400 && row < rowCount - 1; ++presses) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        const int now = rowOfBox(focus);
        // rowOfBox gives -1 for a widget outside the boxes, which fails this check.
        ASSERT_TRUE(now == row || now == row + 1) << "from row " << row << " to " << now;
        row = now;
        // The scroll area follows the focus.
        ASSERT_FALSE(focus->visibleRegion().isEmpty()) << "row " << row;
    }
    ASSERT_EQ(row, rowCount - 1);
    // The last box's own controls take the focus in turn.
    QLineEdit* lastLabel = column()->editor(controller().rows().last().first())->labelEdit();
    // On reaching the last row, focus may be on another control of that box, so up to three more
    // Tabs bring it to the label.
    for (int presses = 0; presses < 3 && QApplication::focusWidget() != lastLabel; ++presses)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), lastLabel);
    // Backtab walks back with the same one-row-at-a-time rule.
    for (int presses = 0; presses < 400 && row > 0; ++presses) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        const int now = rowOfBox(QApplication::focusWidget());
        ASSERT_TRUE(now == row || now == row - 1) << "from row " << row << " to " << now;
        row = now;
    }
    EXPECT_EQ(row, 0);
    // Checking last also builds any box the walk skipped.
    expectBoxesStacked();
}

TEST_F(ManyFieldsTest, ChangesToBoxesOutOfSightAreStoredAndShown)
{
    open(manyFields());
    // Row 55 is far below the visible area and not built yet.
    const int far = controller().rows().at(55).first();
    ASSERT_EQ(column()->builtEditor(far), nullptr);
    // Moved to the top and deleted while out of sight; renamed through its box once built.
    const int moved = controller().rows().at(50).first();
    // Moving row 50's field to row 1 on its own row brings it into sight, so its box is built.
    ASSERT_TRUE(controller().moveField(moved, 1, RowLocation::OwnRow));
    EXPECT_NE(column()->builtEditor(moved), nullptr);
    // Row 40's field is deleted without its box being built.
    ASSERT_TRUE(controller().deleteField(controller().rows().at(40).first(), false));
    // column()->editor builds the far box on demand so that it can be typed into.
    typeLabel(column()->editor(far)->labelEdit(), QStringLiteral("Far Away"));
    EXPECT_EQ(controller().field(far)->label, QStringLiteral("Far Away"));
    // The moves, delete and rename made out of sight are stored the same way they are shown.
    EXPECT_EQ(structuretest::storedLayout(bundle), shownLayout());
    expectBoxesStacked();
}

} // namespace
