/*
 * Tests the record table's parts one at a time and then together: columns built from a field
 * structure, hit areas of cell buttons, detection of edits that change nothing, text fitting and
 * picture painting in cells, and the table model over a real bundle from FormTest. Model tests
 * write through setData and then check the stored values, the owner's saves and the undo stack.
 * Printer tests write PDFs, count their pages with a regular expression and read their text with
 * pdftotext. Pagination and drag-payload tests call static helpers with plain numbers so each
 * result can be traced by hand.
 */
#include "FormFixture.h"
#include "TestSupport.h"

#include "CellGeometry.h"
#include "CustomNumberFormatter.h"
#include "FieldDisplayText.h"
#include "FieldType.h"
#include "PrintPages.h"
#include "RecordCellDelegate.h"
#include "RecordChangeQueue.h"
#include "RecordEditCommand.h"
#include "RecordListColumns.h"
#include "RecordListDelegate.h"
#include "RecordTableModel.h"
#include "RecordTablePrinter.h"
#include "RowDragPayload.h"
#include "TablePagination.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QFile>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>

using formtest::FormTest;
using formtest::StoreListOwner;

// --- Columns ---------------------------------------------------------------------------------

namespace {
// Builds a field whose listViewColumn holds the column width (0 for a default, negative for a
// hidden column) and whose structure holds per-type options, such as the one flag that sets the
// two Date fields below apart.
FieldDefinition column(qint64 id, FieldType type, qint64 lvcol, const QVariant& fs = QVariantList{})
{
    FieldDefinition f;
    f.id = id;
    f.type = type;
    f.name = QStringLiteral("Field %1").arg(id);
    f.listViewColumn = lvcol;
    f.structure = fs;
    return f;
}
} // namespace

TEST(RecordListColumns, widthsHiddenFieldsAndTheTimeColumns)
{
    // The expected ids and widths follow from these fields. Id 3 has a negative width, so it gets
    // no column. The Separator, id 8, has none either. Ids -1 and -2 come after the fields. Width
    // 0 picks a per-type default. The stored 300 of date field 4 still comes out as 210, and that
    // column cannot be resized.
    const FieldStructure structure{column(1, FieldType::Main, 0),
                                   column(2, FieldType::SmallText, 140),
                                   column(3, FieldType::Number, -120),
                                   column(4, FieldType::Date, 300, QVariantList{true}),
                                   column(5, FieldType::Date, 0, QVariantList{false}),
                                   column(6, FieldType::Time, 0, QVariantList{true}),
                                   column(7, FieldType::DateTime, 0),
                                   column(8, FieldType::Separator, 0),
                                   column(9, FieldType::Password, 0),
                                   column(10, FieldType::Image, 0)};
    const QList<RecordListColumn> columns =
        RecordListColumns::columns(structure, true, QApplication::font());
    QList<qint64> ids;
    QList<int> widths;
    for (const RecordListColumn& c : columns) {
        ids.append(c.fieldId);
        widths.append(c.width);
        // A field column must be wider than 10, while the non-field columns need only a
        // non-negative minimum.
        EXPECT_GT(c.minimumWidth, c.isField() ? 10 : -1);
        // A label never cut by the sort arrow.
        if (c.isField()) {
            // The minimum must hold the title at the application font plus kLabelRoom, so a column
            // narrowed to its minimum still shows its whole label.
            EXPECT_GE(c.minimumWidth,
                      QFontMetricsF(QApplication::font()).horizontalAdvance(c.title) +
                          RecordListColumns::kLabelRoom);
        }
    }
    EXPECT_EQ(ids, (QList<qint64>{1, 2, 4, 5, 6, 7, 9, 10, -1, -2}));
    EXPECT_EQ(widths, (QList<int>{100, 140, 210, 150, 170, 190, 100, 100, 150, 150}));
    EXPECT_FALSE(columns[2].resizable);
    EXPECT_FALSE(columns[6].sortable); // password
    EXPECT_FALSE(columns[7].sortable); // picture
    EXPECT_FALSE(columns[8].editable); // created

    // The menu offers every field except the separator, including hidden ones. The hidden Number
    // (menu[2]) is unchecked and the shown SmallText (menu[1]) is checked.
    const auto menu = RecordListColumns::columnsMenu(structure);
    EXPECT_EQ(menu.size(), 9); // the separator has no column
    EXPECT_FALSE(menu[2].checked);
    EXPECT_TRUE(menu[1].checked);

    // With no fields, columns() still returns exactly one column, the placeholder.
    const auto empty = RecordListColumns::columns({}, true, QApplication::font());
    ASSERT_EQ(empty.size(), 1);
    EXPECT_EQ(empty[0].fieldId, RecordListColumn::kPlaceholder);
    // A checkbox structure of one empty map gives the caption "Yes".
    EXPECT_EQ(checkboxCaption(QVariantList{QVariantMap{}}), QString("Yes"));
}

// --- Cell geometry ---------------------------------------------------------------------------

TEST(CellGeometry, buttonsAndTextAreasOfTheCells)
{
    const QRectF cell(0, 0, 200, 70);
    // In a cell 200 wide, a Phone field's editable text is 151 wide and its button starts at x
    // 157. A point at x 170 therefore hits the button, and one at x 20 hits the text.
    EXPECT_EQ(CellGeometry::editableRect(FieldType::Phone, cell).width(), 151);
    EXPECT_EQ(CellGeometry::buttonRect(FieldType::Phone, cell).x(), 157);
    EXPECT_EQ(CellGeometry::hitText(FieldType::Phone, cell, {170, 35}, true),
              CellGeometry::Hit::Button);
    EXPECT_EQ(CellGeometry::hitText(FieldType::Phone, cell, {20, 35}, true),
              CellGeometry::Hit::Text);
    // The last argument decides the Password result at the same point: false gives no hit, true
    // gives the button.
    EXPECT_EQ(CellGeometry::hitText(FieldType::Password, cell, {180, 33}, false),
              CellGeometry::Hit::None);
    EXPECT_EQ(CellGeometry::hitText(FieldType::Password, cell, {180, 33}, true),
              CellGeometry::Hit::Button);
}

TEST(CellGeometry, nowIsHitOnlyWhereItIsDrawn)
{
    const QRectF cell(0, 0, 210, 70);
    // The test point is the center of nowRect, so a hit elsewhere would mean the drawn button and
    // its hit area differ.
    const QPointF now = CellGeometry::nowRect(cell).center();
    // Now is hit only with both flags true; turning off either flag makes the same point hit
    // something else.
    EXPECT_EQ(CellGeometry::hitDate(cell, now, true, true), CellGeometry::Hit::Now);
    EXPECT_NE(CellGeometry::hitDate(cell, now, true, false), CellGeometry::Hit::Now);
    EXPECT_NE(CellGeometry::hitDate(cell, now, false, true), CellGeometry::Hit::Now);
    // The center of clearRect hits Clear only when hitDate's last flag is true, and hits nothing
    // otherwise.
    const QPointF clear = CellGeometry::clearRect(cell, true).center();
    EXPECT_EQ(CellGeometry::hitDate(cell, clear, true, true), CellGeometry::Hit::Clear);
    EXPECT_EQ(CellGeometry::hitDate(cell, clear, true, false), CellGeometry::Hit::None);
}

// --- Change detection ------------------------------------------------------------------------

struct ChangeCase {
    // Locale name given to QLocale; the CustomNumberFormatter built from it reads the handed
    // value.
    const char* locale;
    FieldType type;
    // The value as the record stores it.
    QVariant stored;
    // The value as the editor hands it back.
    QVariant handed;
    // Whether RecordChangeQueue::unchanged is expected to find no change.
    bool unchanged;
};

class ChangeDetectionTest : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(ChangeDetectionTest, onlyRealChangesCount)
{
    const ChangeCase& c = GetParam();
    const CustomNumberFormatter formatter{QLocale(QString::fromLatin1(c.locale))};
    // The streamed locale, type and both values name the failing case in the test output.
    EXPECT_EQ(RecordChangeQueue::unchanged(c.type, c.stored, c.handed, formatter, 2), c.unchanged)
        << c.locale << " " << c.type << " " << c.stored.toString().toStdString() << " -> "
        << c.handed.toString().toStdString();
}

namespace {
// A fixed instant; the Date, Time and DateTime cases store it as the text "1700000000".
const QDateTime kMoment = QDateTime::fromSecsSinceEpoch(1700000000);
} // namespace

// Numbers compare by value in the locale's form. "2,5" equals "2.5" under de_DE, but "2.5" typed
// there does not. An empty number differs from "0". Dates compare by whole seconds, so
// "1700000000.6" matches kMoment and one second later does not. An empty date matches a null
// value, but not epoch 0. A stored "0" does not match null. A DateTime stores two strings, both
// empty for none. Checkbox "1" against true counts as a change. A Password map matches its text
// "pw".
INSTANTIATE_TEST_SUITE_P(
    Values, ChangeDetectionTest,
    ::testing::Values(
        ChangeCase{"en_US", FieldType::Number, QString("3.0"), QString("3"), true},
        ChangeCase{"de_DE", FieldType::Number, QString("2.5"), QString("2,5"), true},
        ChangeCase{"en_US", FieldType::Number, QString("2.5"), QString("2.50"), true},
        ChangeCase{"en_US", FieldType::Number, QString(""), QString(""), true},
        ChangeCase{"en_US", FieldType::Number, QString(""), QString("0"), false},
        ChangeCase{"en_US", FieldType::Number, QString("2.5"), QString("2.6"), false},
        ChangeCase{"de_DE", FieldType::Number, QString("2.5"), QString("2.5"), false},
        ChangeCase{"en_US", FieldType::Date, QString("1700000000.6"), kMoment, true},
        ChangeCase{"en_US", FieldType::Date, QString("1700000000"), kMoment.addSecs(1), false},
        ChangeCase{"en_US", FieldType::Date, QString("0"), QVariant(), false},
        ChangeCase{"en_US", FieldType::Date, QString(""), QVariant(), true},
        ChangeCase{"en_US", FieldType::Date, QString(""), QDateTime::fromSecsSinceEpoch(0), false},
        ChangeCase{"en_US", FieldType::Time, QString("1700000000"), kMoment, true},
        ChangeCase{"en_US", FieldType::DateTime,
                   QVariantList{QString("1700000000"), QString("1700000000")}, kMoment, true},
        ChangeCase{"en_US", FieldType::DateTime, QVariantList{QString(""), QString("")}, QVariant(),
                   true},
        ChangeCase{"en_US", FieldType::DateTime,
                   QVariantList{QString("1700000000"), QString("1700000000")}, QVariant(), false},
        ChangeCase{"en_US", FieldType::SmallText, QString("a"), QString("a"), true},
        ChangeCase{"en_US", FieldType::SmallText, QString("a"), QString("b"), false},
        ChangeCase{"en_US", FieldType::Choose, qint64(1), qint64(1), true},
        ChangeCase{"en_US", FieldType::Checkbox, QString("1"), true, false},
        ChangeCase{"en_US", FieldType::Password, QVariantMap{{"t", "pw"}, {"s", false}},
                   QString("pw"), true}),
    [](const ::testing::TestParamInfo<ChangeCase>& info) {
        // The case index keeps names unique where a locale and a type code repeat.
        return std::string(info.param.locale) + "_type" +
               std::to_string(fieldTypeCode(info.param.type)) + "_" + std::to_string(info.index);
    });

// --- Cells -----------------------------------------------------------------------------------

TEST(RecordCells, textThatDoesNotFitEndsWithAnEllipsis)
{
    const QFont font = QApplication::font();
    const QFontMetricsF metrics(font);
    const QString ellipsis(QChar(0x2026));
    // A phone number one digit too wide: never cut at a digit without a sign.
    const double narrow = metrics.horizontalAdvance(QStringLiteral("555-010"));
    // Too narrow, the number becomes a single line ending in the ellipsis and no wider than the
    // room. At twice the width it comes back whole.
    const QStringList phone =
        RecordCellDelegate::fittedLines(QStringLiteral("555-0100"), font, narrow, 3);
    ASSERT_EQ(phone.size(), 1);
    EXPECT_TRUE(phone.first().endsWith(ellipsis)) << phone.first().toStdString();
    EXPECT_LE(metrics.horizontalAdvance(phone.first()), narrow);
    EXPECT_EQ(RecordCellDelegate::fittedLines(QStringLiteral("555-0100"), font, narrow * 2, 3),
              QStringList{QStringLiteral("555-0100")});

    // Notes of more lines than the cell holds: the last line shown says there is more.
    const QString notes = QStringLiteral("First line\nSecond line\nThird line");
    // Twice the text's own width, so no line is cut for width and only the line limit applies. A
    // limit of 2 drops the third line and marks the second with the ellipsis. A limit of 3 shows
    // all three as they are.
    const double wide = metrics.horizontalAdvance(notes) * 2;
    EXPECT_EQ(
        RecordCellDelegate::fittedLines(notes, font, wide, 2),
        (QStringList{QStringLiteral("First line"), QStringLiteral("Second line") + ellipsis}));
    EXPECT_EQ(RecordCellDelegate::fittedLines(notes, font, wide, 3),
              (QStringList{"First line", "Second line", "Third line"}));
}

TEST(RecordCells, aPictureCellKeepsToItsColumn)
{
    QStandardItemModel model(1, 1);
    // A fresh QStandardItemModel has no item at (0, 0), so one is made, and setItem hands it to
    // the model.
    QStandardItem* item = model.item(0, 0) ? model.item(0, 0) : new QStandardItem;
    item->setData(int(FieldType::Image), RecordTableModel::FieldTypeRole);
    model.setItem(0, 0, item);
    RecordCellDelegate cells;
    QImage canvas(200, CellGeometry::kRowHeight, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    QStyleOptionViewItem option;
    // A 30-wide cell at x 80 of the 200-wide white canvas. Every pixel outside it must stay white,
    // both for the placeholder and for a 400 by 300 red picture.
    option.rect = QRect(80, 0, 30, CellGeometry::kRowHeight);
    option.palette = QApplication::palette();
    for (const bool withPicture : {false, true}) {
        if (withPicture) {
            QImage photo(400, 300, QImage::Format_ARGB32);
            photo.fill(Qt::red);
            item->setData(photo, Qt::DecorationRole);
        }
        {
            // The painter is scoped so that painting ends before the pixels are read back.
            QPainter painter(&canvas);
            cells.paint(&painter, option, model.index(0, 0));
        }
        for (int y = 0; y < canvas.height(); ++y) {
            for (int x = 0; x < canvas.width(); ++x) {
                if (!option.rect.contains(x, y)) {
                    ASSERT_EQ(canvas.pixel(x, y), QColor(Qt::white).rgb())
                        << x << "," << y << (withPicture ? " picture" : " placeholder");
                }
            }
        }
    }
}

// --- The table over a real bundle ------------------------------------------------------------

namespace {

class RecordTableTest : public FormTest {
protected:
    void SetUp() override
    {
        FormTest::SetUp();
        // The owner is built with modelPointer, which is set to the new model only on the next
        // lines.
        owner = std::make_unique<StoreListOwner>(db, modelPointer);
        model = std::make_unique<RecordTableModel>(owner.get());
        modelPointer = model.get();
        // The undo stack is set before any edit so that each setData below can record its step.
        model->setUndoStack(&undoStack);
        model->setStructure(db.structure().dbStructure(), true);
        model->setRecords(db.records().dbData());
    }
    // Finds a field's column by scanning the model's columns; -1 when the field has none.
    int columnOf(qint64 fieldId) const
    {
        for (int c = 0; c < model->columnCount(); ++c)
            if (model->columns().at(c).fieldId == fieldId)
                return c;
        return -1;
    }
    std::unique_ptr<StoreListOwner> owner;
    std::unique_ptr<RecordTableModel> model;
    RecordTableModel* modelPointer = nullptr;
};

int pdfPages(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // Reads the PDF as Latin-1, one character per byte, and counts "/Type /Page" objects. The [^s]
    // leaves out the "/Pages" tree node. Returns -1 when the file cannot be opened.
    return int(QString::fromLatin1(file.readAll())
                   .count(QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]"))));
}

} // namespace

TEST_F(RecordTableTest, theModelPassesTheModelTester)
{
    // In Fatal mode, any inconsistency the tester finds, during this test's setStructure and
    // setRecords too, ends the test at once.
    QAbstractItemModelTester tester(model.get(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model->rowCount(), 1);
    // Set up again with false, the number reads "2.5" and the Choose cell shows its item text
    // "Work".
    model->setStructure(db.structure().dbStructure(), false);
    model->setRecords(db.records().dbData());
    EXPECT_EQ(model->data(model->index(0, columnOf(numberId))).toString(), QString("2.5"));
    EXPECT_EQ(model->data(model->index(0, columnOf(chooseId))).toString(), QString("Work"));
}

// A number shows in its cell as the form shows it: as typed, and empty when there is none.
TEST_F(RecordTableTest, aNumberCellShowsTheTypedNumberAndNothingForNone)
{
    const auto shown = [this] {
        return model->data(model->index(0, columnOf(numberId))).toString();
    };
    // An empty string clears the number, and the cell then shows an empty string rather than 0.
    ASSERT_TRUE(model->setData(model->index(0, columnOf(numberId)), QString("48213377.1234567")));
    EXPECT_EQ(shown(), QString("48213377.1234567"));
    ASSERT_TRUE(model->setData(model->index(0, columnOf(numberId)), QString("")));
    EXPECT_EQ(shown(), QString());
}

TEST_F(RecordTableTest, aNumberFeedingACalculationIsOneUndoStepOfTwoChanges)
{
    const QModelIndex price = model->index(0, columnOf(numberId));
    // The same number typed again changes nothing.
    EXPECT_FALSE(model->setData(price, QString("2.50")));
    EXPECT_EQ(owner->saves, 0);
    EXPECT_TRUE(model->setData(price, QString("3")));
    EXPECT_EQ(owner->saves, 1);
    // One save carries both the number and the calculation it feeds, and there is a single undo
    // step. The calculation goes from 10 to 12 as the number goes from 2.5 to 3, and one undo
    // restores both.
    EXPECT_EQ(owner->savedFields[0], (QList<qint64>{numberId, calcId}));
    ASSERT_EQ(undoStack.count(), 1);
    EXPECT_EQ(storedValue(calcId).toDouble(), 12.0);

    undoStack.undo();
    EXPECT_EQ(storedValue(numberId).toDouble(), 2.5);
    EXPECT_EQ(storedValue(calcId).toDouble(), 10.0);
    EXPECT_TRUE(undoStack.canRedo());
    // A new edit empties the redo list.
    EXPECT_TRUE(model->setData(model->index(0, columnOf(smallId)), QString("New Co")));
    EXPECT_FALSE(undoStack.canRedo());
}

TEST_F(RecordTableTest, checkBoxesChoicesAndDatesGoThroughTheQueue)
{
    // CheckStateRole stores the check as "1". Choose item 2, the blank item, is stored as -1.
    EXPECT_TRUE(
        model->setData(model->index(0, columnOf(checkboxId)), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(storedValue(checkboxId).toString(), QString("1"));
    EXPECT_TRUE(model->setData(model->index(0, columnOf(chooseId)), 2)); // the blank item
    EXPECT_EQ(storedValue(chooseId).toLongLong(), -1);
    // A DateTime is stored as two strings of seconds. The same moment again is no change, so
    // setData returns false. A null QVariant empties both strings.
    EXPECT_TRUE(model->setData(model->index(0, columnOf(dateTimeId)), kMoment));
    EXPECT_EQ(storedValue(dateTimeId).toList(),
              (QVariantList{QString("1700000000"), QString("1700000000")}));
    EXPECT_FALSE(model->setData(model->index(0, columnOf(dateTimeId)), kMoment));
    EXPECT_TRUE(model->setData(model->index(0, columnOf(dateTimeId)), QVariant()));
    EXPECT_EQ(storedValue(dateTimeId).toList(), (QVariantList{QString(""), QString("")}));
}

TEST_F(RecordTableTest, timesShowHoursAndMinutesOnlyEvenWhereTheLocaleAddsSeconds)
{
    // The default locale is kept so it can be restored at the end, since QLocale::setDefault
    // affects the rest of the run.
    const QLocale before;
    QLocale::setDefault(QLocale::c()); // its short time is "HH:mm:ss"
    // The 38 extra seconds make the seconds nonzero, so they would show if a cell used the C
    // locale's short time.
    const QDateTime moment = QDateTime::fromSecsSinceEpoch(1700000000 + 38);
    ASSERT_NE(moment.time().second(), 0);
    ASSERT_TRUE(model->setData(model->index(0, columnOf(dateTimeId)), moment));
    ASSERT_TRUE(model->setData(model->index(0, columnOf(timeId)), moment));
    const QString hoursAndMinutes = moment.time().toString(QStringLiteral("HH:mm"));
    for (const qint64 field : {dateTimeId, timeId}) {
        const QString shown = model->data(model->index(0, columnOf(field))).toString();
        EXPECT_TRUE(shown.endsWith(hoursAndMinutes)) << shown.toStdString();
    }
    QLocale::setDefault(before);
}

TEST_F(RecordTableTest, stepsOfRecordsThatLeftTheListAreDropped)
{
    // setRecords({}) removes the edited record from the list, and its undo step goes with it.
    EXPECT_TRUE(model->setData(model->index(0, columnOf(smallId)), QString("Other")));
    EXPECT_TRUE(undoStack.canUndo());
    model->setRecords({});
    EXPECT_FALSE(undoStack.canUndo());
}

TEST_F(RecordTableTest, anOwnerThatEndsTheHistoryItselfKeepsStepsWhenRowsGo)
{
    // After leaveHistoryToOwner, the model keeps the steps when rows go. endHistoryUnlessListed
    // keeps them while the edited record is in the list it is given. Given a list without that
    // record (mid(1) drops the first), it clears the whole history. It also accepts a null stack.
    model->leaveHistoryToOwner();
    EXPECT_TRUE(model->setData(model->index(0, columnOf(smallId)), QString("Other")));
    model->setRecords({});
    EXPECT_TRUE(undoStack.canUndo());
    // The owner's own ending: steps of listed records stay, one of an unlisted record ends all.
    RecordEditCommand::endHistoryUnlessListed(&undoStack, db.records().dbData());
    EXPECT_TRUE(undoStack.canUndo());
    RecordEditCommand::endHistoryUnlessListed(&undoStack, db.records().dbData().mid(1));
    EXPECT_FALSE(undoStack.canUndo());
    RecordEditCommand::endHistoryUnlessListed(nullptr, {});
}

TEST_F(RecordTableTest, thePdfHasATablePageAndOnePerFullSizePicture)
{
    QImage photo(1500, 1000, QImage::Format_RGB32);
    photo.fill(Qt::darkBlue);
    // Only the first record gets a picture, stored with full-size data, and two more records make
    // the table longer.
    ASSERT_TRUE(
        db.records().modifyRecordFields({imageId},
                                        {FieldValue(*db.structure().fieldDictionaryForID(imageId),
                                                    FieldValue::pictureValue(photo, photo))},
                                        recordId));
    for (int i = 0; i < 2; ++i)
        ASSERT_GT(db.records().addRecordToDb(
                      storetest::recordFor(db, {{mainId, QString("More %1").arg(i)}})),
                  0);
    model->setRecords(db.records().dbData());
    const QString plain = dir->filePath(QStringLiteral("plain.pdf"));
    const QString withPictures = dir->filePath(QStringLiteral("pictures.pdf"));
    RecordTablePrinter::Options options;
    ASSERT_TRUE(RecordTablePrinter::writePdf(plain, *model, *owner, {}, options));
    options.fullSizeImages = true;
    ASSERT_TRUE(RecordTablePrinter::writePdf(withPictures, *model, *owner, {}, options));
    const int tablePages = pdfPages(plain);
    EXPECT_GE(tablePages, 1);
    // The table pages are the same in both files, and fullSizeImages adds one page for the one
    // picture.
    EXPECT_EQ(pdfPages(withPictures), tablePages + 1);

    // A file that cannot be written is reported, and nothing is left behind.
    const QString nowhere = dir->filePath(QStringLiteral("missing/folder/out.pdf"));
    // The folder does not exist, so the write fails and no file is left at that path.
    EXPECT_FALSE(RecordTablePrinter::writePdf(nowhere, *model, *owner, {}, options));
    EXPECT_FALSE(QFile::exists(nowhere));
}

TEST_F(RecordTableTest, aLongTableIsCountedWithoutDrawingAndItsPrintStopsBetweenPages)
{
    // 400 rows give more than three pages, enough to stop a print between pages.
    for (int i = 0; i < 400; ++i)
        ASSERT_GT(db.records().addRecordToDb(
                      storetest::recordFor(db, {{mainId, QString("Row %1").arg(i)}})),
                  0);
    model->setRecords(db.records().dbData());
    RecordTablePrinter::Options options;
    const QString whole = dir->filePath(QStringLiteral("whole.pdf"));
    ASSERT_TRUE(RecordTablePrinter::writePdf(whole, *model, *owner, {}, options));

    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir->filePath(QStringLiteral("stopped.pdf")));
    PrintPages::setStandardLayout(printer);
    RecordTablePrinter::Job job(*model, *owner, {});
    // layout counts the pages without drawing, and the count must match the pages of the PDF that
    // was actually written.
    const int pages = job.layout(printer.pageLayout(), options);
    EXPECT_EQ(pages, pdfPages(whole));
    ASSERT_GT(pages, 3);
    QList<int> told;
    // The callback gets pages done and the total. It returns false after page 2, so print stops,
    // reports false, and only 1 and 2 were reported.
    EXPECT_FALSE(
        RecordTablePrinter::print(printer, *model, *owner, {}, options, [&](int done, int total) {
            told << done;
            EXPECT_EQ(total, pages);
            return done < 2;
        }));
    EXPECT_EQ(told, (QList<int>{1, 2}));
}

namespace {

// The text of a PDF, page by page ("\f" between pages), by pdftotext.
QString pdfText(const QString& path)
{
    QProcess process;
    // With "-" as the output, pdftotext writes the text to standard output. On a timeout the empty
    // string comes back and the text checks below fail.
    process.start(QStringLiteral("pdftotext"),
                  {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!process.waitForFinished(testsupport::scaled(30000)))
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

// "Fit to page width" scales a slightly wide table down to one page across; a table too wide
// for that to stay legible, or printed without fitting, is cut across pages and repeats its
// main column, so that each page shows whose rows it holds.
TEST_F(RecordTableTest, aWideTableFitsThePageWidthOrRepeatsItsMainColumnOnEveryPage)
{
    RecordTablePrinter::Options options;
    const QString slight = dir->filePath(QStringLiteral("slight.pdf"));
    // Columns of 30 each fit across one page.
    ASSERT_TRUE(RecordTablePrinter::writePdf(slight, *model, *owner,
                                             QList<int>(model->columnCount(), 30), options));
    EXPECT_EQ(pdfPages(slight), 1);

    // 250 each is too wide to fit legibly. Even with fitting on, it spans at least two pages, and
    // every page shows "Ada" from the repeated main column.
    const QList<int> wide(model->columnCount(), 250);
    const QString fitted = dir->filePath(QStringLiteral("fitted.pdf"));
    ASSERT_TRUE(RecordTablePrinter::writePdf(fitted, *model, *owner, wide, options));
    EXPECT_GE(pdfPages(fitted), 2);
    const QString fittedText = pdfText(fitted);
    for (const char* title : {"Name", "Company", "Web", "Member"})
        EXPECT_TRUE(fittedText.contains(QLatin1String(title))) << title;
    const QStringList fittedSheets = fittedText.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    for (const QString& sheet : fittedSheets)
        EXPECT_TRUE(sheet.contains(QStringLiteral("Ada"))) << sheet.toStdString();

    // Without fitting there are at least four pages, each with the "Name" title and "Ada". The
    // Company value "Engines Ltd" is printed only once.
    options.fitToPage = false;
    const QString split = dir->filePath(QStringLiteral("split.pdf"));
    ASSERT_TRUE(RecordTablePrinter::writePdf(split, *model, *owner, wide, options));
    const int pages = pdfPages(split);
    EXPECT_GE(pages, 4);
    const QStringList sheets = pdfText(split).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_EQ(sheets.size(), pages);
    for (int page = 0; page < pages; ++page) {
        EXPECT_TRUE(sheets.at(page).contains(QStringLiteral("Name"))) << page;
        EXPECT_TRUE(sheets.at(page).contains(QStringLiteral("Ada"))) << page;
    }
    // The other columns are each printed once.
    EXPECT_EQ(pdfText(split).count(QStringLiteral("Engines Ltd")), 1);
}

TEST(TablePagination, aFittedTableIsScaledAndASplitOneRepeatsItsMainColumn)
{
    // Ten columns of 100 (1000) on a page 500 wide scale by 0.5, so nothing is repeated and three
    // rows fit on one page.
    const TablePagination::Page page{500, 700, 1};
    const QList<double> widths(10, 100);
    const QList<bool> resizable(10, true);
    const TablePagination::Layout fitted =
        TablePagination::layout(widths, resizable, 2, true, page);
    EXPECT_NEAR(fitted.page.scale, 0.5, 1e-6);
    EXPECT_EQ(fitted.repeated, -1);
    EXPECT_EQ(TablePagination::pageRects(3, 20, 24, fitted.cutWidths(), fitted.cutPage()).size(),
              1);
    // Narrower than the page, the columns share the spare width as before.
    const TablePagination::Layout narrow =
        TablePagination::layout({100, 100, 150}, {true, true, false}, 0, true, page);
    EXPECT_EQ(narrow.widths, (QList<double>{174, 174, 150}));
    EXPECT_EQ(narrow.page.scale, 1);

    // Without fitting, column 2 is repeated and the other nine are cut. The cut page is 400 wide,
    // 500 less the repeated 100, so four columns fit per page.
    const TablePagination::Layout split =
        TablePagination::layout(widths, resizable, 2, false, page);
    EXPECT_EQ(split.repeated, 2);
    EXPECT_EQ(split.cutColumns(), (QList<int>{0, 1, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(split.cutPage().width, 400);
    EXPECT_EQ(TablePagination::pageRects(3, 20, 24, split.cutWidths(), split.cutPage()).size(),
              3); // 4 + 4 + 1 columns beside the repeated one
    // A table that fits is neither scaled nor repeated.
    const TablePagination::Layout fits =
        TablePagination::layout({100, 100}, {true, true}, 0, false, page);
    EXPECT_EQ(fits.repeated, -1);
    EXPECT_EQ(fits.widths, (QList<double>{100, 100}));
}

// A table too wide to fit legibly is drawn at the least scale and cut across pages, its main
// column repeated; rows of their own heights are never cut.
TEST(TablePagination, aFittedTableKeepsALegibleSizeAndRowsKeepTheirHeights)
{
    TablePagination::Page page{500, 700, 1};
    // 19 columns of 100 would need a scale near 0.26, below the 0.8 minimum. So the scale stays at
    // 0.8 and column 0 is repeated.
    page.leastScale = 0.8;
    const QList<double> widths(19, 100);
    const QList<bool> resizable(19, true);
    const TablePagination::Layout least = TablePagination::layout(widths, resizable, 0, true, page);
    EXPECT_DOUBLE_EQ(least.page.scale, 0.8);
    EXPECT_EQ(least.repeated, 0);
    // 420 points beside the 80 of the repeated column: five columns of 80 a page.
    EXPECT_EQ(TablePagination::pageRects(3, 20, 24, least.cutWidths(), least.cutPage()).size(), 4);
    // Slightly too wide: scaled to the page as before, nothing repeated.
    const TablePagination::Layout slight =
        TablePagination::layout(QList<double>(6, 100), QList<bool>(6, true), 0, true, page);
    EXPECT_NEAR(slight.page.scale, 500.0 / 600, 1e-6);
    EXPECT_EQ(slight.repeated, -1);

    // Rows of 30 with one of 70: a band ends before the row that would reach the foot.
    const TablePagination::Page short_{500, 100, 1};
    // Each band is a start and a height. On a page 100 tall, the 24 header plus 30 end at 54. The
    // row of 70 would reach 124, so it starts the second band at 54, and the last row starts at
    // 124.
    const QList<QPair<double, double>> bands =
        TablePagination::rowBands(QList<double>{30, 70, 30}, 24, short_);
    ASSERT_EQ(bands.size(), 3);
    EXPECT_EQ(bands.at(0), (QPair<double, double>{0, 54}));
    EXPECT_EQ(bands.at(1), (QPair<double, double>{54, 70}));
    EXPECT_EQ(bands.at(2), (QPair<double, double>{124, 30}));
}

// --- Pages and the row payload ----------------------------------------------------------------

TEST(TablePagination, rowsAreNeverCutAndWideTablesGoAcross)
{
    TablePagination::Page page{500, 700, 1};
    // 20 rows of 70 under a 24 header: nine rows make 24 + 630 = 654 of the 700, and a tenth would
    // pass it. That gives bands of 9, 9 and 2 rows.
    const auto bands = TablePagination::rowBands(20, 70, 24, page);
    ASSERT_EQ(bands.size(), 3);
    EXPECT_EQ(bands[0], qMakePair(0.0, 24.0 + 9 * 70));
    EXPECT_EQ(bands[1].first, 24.0 + 9 * 70);
    // On a page 500 wide, no two 300 columns fit together, so each gets its own rect at x 0, 300,
    // 600 and 900.
    const auto across = TablePagination::cutBand(0, 100, {300, 300, 300, 300}, page);
    EXPECT_EQ(across, (QList<QRectF>{QRectF(0, 0, 300, 100), QRectF(300, 0, 300, 100),
                                     QRectF(600, 0, 300, 100), QRectF(900, 0, 300, 100)}));
    EXPECT_EQ(TablePagination::fitColumns({100, 100, 150}, {true, true, false}, 500),
              (QList<double>{174, 174, 150})); // (500 - 350 - 2) / 2 each
}

TEST(TablePagination, fullSizePicturesFitThePageBothWays)
{
    const QSizeF letter(532, 702);
    // 200 by 100 fits unscaled and is centered: (532 − 200) / 2 = 166 and (702 − 100) / 2 = 301.
    EXPECT_EQ(TablePagination::fittedPicture({200, 100}, letter), QRectF(166, 301, 200, 100));
    // Wider than high but too tall after a width fit: scaled by the smaller factor.
    const QRectF r = TablePagination::fittedPicture({1000, 900}, letter);
    EXPECT_LE(r.width(), letter.width() + 1e-9);
    EXPECT_LE(r.height(), letter.height() + 1e-9);
    EXPECT_DOUBLE_EQ(r.width(), 532);
    // A square on a landscape page is limited by the height, 532. It is centered at x (702 − 532)
    // / 2 = 85.
    const QRectF landscape = TablePagination::fittedPicture({1000, 1000}, QSizeF(702, 532));
    EXPECT_DOUBLE_EQ(landscape.height(), 532);
    EXPECT_DOUBLE_EQ(landscape.x(), 85);
}

TEST(RowDragPayload, readsOnlyRowsOfTheList)
{
    QMimeData data;
    // read takes the list's row count: row 2 is read for 3 rows and refused for 2.
    RowDragPayload::write(data, {2});
    EXPECT_EQ(RowDragPayload::read(data, 3), QList<int>{2});
    EXPECT_FALSE(RowDragPayload::read(data, 2));
    // Every dragged row, each once, in the list's order.
    RowDragPayload::write(data, {4, 0, 2, 4});
    EXPECT_EQ(RowDragPayload::read(data, 5), QList<int>({0, 2, 4}));
    EXPECT_FALSE(RowDragPayload::read(data, 4));
    // Refused: a negative row, empty data, an empty item, a non-number, and row 5 in a list of
    // five.
    for (const char* bad : {"-1", "", "1,,2", "1,x", "0,1,2,3,4,5"}) {
        data.setData(RowDragPayload::kMimeType, bad);
        EXPECT_FALSE(RowDragPayload::read(data, 5)) << bad;
    }
    // Data with no payload of this type reads as nothing.
    EXPECT_FALSE(RowDragPayload::read(QMimeData(), 5));
}
