/*
 * Tests that records print and write to PDF correctly, checking the produced files with poppler's
 * command-line tools through the fixture's helpers and a few local ones. Each test opens the
 * sample section, then drives either RecordCardPrinter and RecordTableOutput directly, or the user
 * path through RecordOutputCommands, its RecordPrintPanel and the panel's PagePreview. A dialog
 * override replaces the print dialog so a "print" lands in a PDF the test can read. The fixture
 * clears the stored card and table print options before each test and removes the override after
 * it, so stored options and the dialog do not carry over between tests.
 */
#include "OutputFixture.h"

#include "AccessoryPrintViewController.h"
#include "Alert.h"
#include "FieldOrderEntry.h"
#include "FieldType.h"
#include "FieldsView.h"
#include "MenuCommandTag.h"
#include "PagePreview.h"
#include "PrintPages.h"
#include "Printing.h"
#include "RecordCardPrinter.h"
#include "RecordOutputCommands.h"
#include "RecordPrintPanel.h"
#include "RecordTableOutput.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "TestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QImage>
#include <QPdfWriter>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace outputtest;

// Shared fixture for the card and table print tests; derived fixtures reuse its helpers and
// teardown.
class RecordPrintTest : public OutputTest {
protected:
    void SetUp() override
    {
        OutputTest::SetUp();
        openSection();
        // Clears both stored option sets so a panel opened in a test starts from defaults and
        // tests can check whether anything was written.
        Settings::instance().remove(SettingsKey::PrintPrefs);
        Settings::instance().remove(SettingsKey::PrintPrefsTableView);
    }
    void TearDown() override
    {
        // An empty override restores the real print dialog for whatever runs next.
        RecordPrintPanel::setDialogOverride({});
        OutputTest::TearDown();
    }
    // Files go in the fixture's temporary directory, so each test's PDFs are removed with it.
    QString pdfPath(const QString& name) const { return dir->filePath(name); }
    // Lays out records on a PDF writer at 72 dots per inch, so one device unit is one point, and
    // returns the pages without drawing them; tests compare this count with what the PDF and
    // preview really hold.
    QList<PrintLayout::Page> layout(const RecordList& records, const PrintOptions& options)
    {
        RecordCardPrinter printer(section->document(), [](const QString&) { return true; });
        QPdfWriter writer(pdfPath(QStringLiteral("layout.pdf")));
        writer.setResolution(72);
        return printer.layout(writer, records, options);
    }
};

TEST_F(RecordPrintTest, aPdfOfThreeRecordsHasEveryPageWithItsFooterAndNoneIsBlank)
{
    const RecordList records = section->listedRecords();
    PrintOptions options;
    const QList<PrintLayout::Page> pages = layout(records, options);
    // Three listed records need at least one page each.
    ASSERT_GE(pages.size(), 3);
    RecordCardPrinter printer(section->document(), [](const QString&) { return true; });
    const QString path = pdfPath(QStringLiteral("three.pdf"));
    ASSERT_TRUE(printer.writePdf(path, records, options));
    // The written file must have exactly the pages the layout planned, no extra or dropped sheet.
    ASSERT_EQ(pdfPages(path), pages.size());
    const QString text = pdfText(path);
    EXPECT_TRUE(text.contains(QStringLiteral("Record 1 of 3")));
    EXPECT_TRUE(text.contains(QStringLiteral("Record 2 of 3")));
    EXPECT_TRUE(text.contains(QStringLiteral("Record 3 of 3")));
    EXPECT_TRUE(text.contains(QStringLiteral("Charles Babbage")));
    EXPECT_TRUE(text.contains(QStringLiteral("Grace Hopper")));
    for (int page = 1; page <= pages.size(); ++page)
        EXPECT_TRUE(pdfPageHasInk(path, page)) << page;
    // Page by page, each record's name on its own page.
    const QStringList sheets = text.split(QLatin1Char('\f'));
    // Splitting on form feeds gives one entry per page, so index pages.size() - 1 is the text of
    // the final page, where the last record belongs.
    EXPECT_TRUE(sheets.at(pages.size() - 1).contains(QStringLiteral("Grace Hopper")));
}

namespace {

// Prints through a printer as the print dialog's "Print to File" does.
bool printToFile(RecordCardPrinter& printer, const QString& path, const RecordList& records,
                 const PrintOptions& options)
{
    // HighResolution and PDF output mirror the printer the dialog hands over when printing to a
    // file, so the test covers printer scaling and not only the PDF writer path.
    QPrinter device(QPrinter::HighResolution);
    device.setOutputFormat(QPrinter::PdfFormat);
    device.setOutputFileName(path);
    // The same page layout the application sets is applied, so page counts match what a user would
    // get.
    PrintPages::setStandardLayout(device);
    return printer.print(device, records, options);
}

// The cards without their full-size picture pages.
PrintOptions cardsOnly()
{
    PrintOptions options;
    // Turning off the full-size picture pages leaves exactly one page per short card, which the
    // page counts below rely on.
    options.fullSizeImg = false;
    return options;
}

// Pixels of page `page` (from 1) close to `colour`, rendered by pdftoppm.
int pixelsOf(const QString& path, int page, const QColor& colour)
{
    // The rendered PNG lives in a temporary directory that is deleted when the function returns.
    QTemporaryDir dir;
    const QString prefix = dir.filePath(QStringLiteral("page"));
    const QString number = QString::number(page);
    // Renders only the requested page at 20 pixels per inch, enough to count colours cheaply; any
    // failure returns -1, which makes both the "equals 0" and "more than 100" checks fail instead
    // of passing silently.
    if (!poppler(QStringLiteral("pdftoppm"),
                 {QStringLiteral("-r"), QStringLiteral("20"), QStringLiteral("-f"), number,
                  QStringLiteral("-l"), number, QStringLiteral("-png"), path, prefix}))
        return -1;
    // pdftoppm adds the page number to the prefix, so the file is found by pattern, not by an
    // exact name.
    const QStringList files = QDir(dir.path()).entryList({QStringLiteral("page*.png")});
    if (files.isEmpty())
        return -1;
    const QImage image(dir.filePath(files.first()));
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            // A pixel counts when the summed channel differences are under 40: for the test colour
            // (200, 40, 200), a pixel (210, 45, 190) differs by 10 + 5 + 10 = 25 and counts, while
            // white (255, 255, 255) differs by 55 + 215 + 55 = 325 and does not.
            if (std::abs(p.red() - colour.red()) + std::abs(p.green() - colour.green()) +
                    std::abs(p.blue() - colour.blue()) <
                40)
                ++count;
        }
    return count;
}

} // namespace

// A short card keeps to one page, its Created and Modified row with the rest, on the
// printer the print dialog gives.
TEST_F(RecordPrintTest, aShortCardTakesOnePageOnThePrinter)
{
    const RecordList records = section->listedRecords();
    RecordCardPrinter printer(section->document(), [](const QString&) { return true; });
    const QString path = pdfPath(QStringLiteral("printed.pdf"));
    const PrintOptions options = cardsOnly();
    ASSERT_TRUE(printToFile(printer, path, records, options));
    // Three records with the pictures' own pages off give exactly three sheets, one card each.
    EXPECT_EQ(pdfPages(path), 3);
    EXPECT_TRUE(pdfText(path).contains(QStringLiteral("Record 3 of 3")));
}

namespace {

// Where `pdftotext -bbox` puts the first word `word` of page 1, in points.
QRectF wordBox(const QString& path, const QString& word)
{
    // If the tool fails, the empty string matches nothing and the function returns an empty
    // rectangle.
    const QString html =
        poppler(QStringLiteral("pdftotext"),
                {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
                 QStringLiteral("-l"), QStringLiteral("1"), path, QStringLiteral("-")})
            .value_or(QString());
    // Captures 1 to 4 are the box edges xMin, yMin, xMax and yMax, and capture 5 is the word; the
    // lazy match keeps each word element to its own closing tag.
    const QRegularExpression pattern(QStringLiteral(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">(.*?)</word>)re"));
    for (auto it = pattern.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // Only an exact match counts, so "Lovelace" does not match a longer word that contains it,
        // and the first occurrence on page 1 wins.
        if (match.captured(5) == word)
            return QRectF(QPointF(match.captured(1).toDouble(), match.captured(2).toDouble()),
                          QPointF(match.captured(3).toDouble(), match.captured(4).toDouble()));
    }
    return {};
}

} // namespace

// With the labels' shadows off and on.
class PrintedCardTest : public RecordPrintTest, public ::testing::WithParamInterface<bool> {};

// Cards reach the printer as text and drawings, each picture as a picture of its own: the
// print dialog's file holds every value as text where the PDF for mail has it, and no picture
// of a whole page.
TEST_P(PrintedCardTest, isTextWithOnlyItsPicturesAsImages)
{
    // Label shadows must not turn the printed card into an image or move its text.
    ASSERT_TRUE(section->document().setLabelShadow(GetParam()));
    const RecordList records = section->listedRecords();
    RecordCardPrinter printer(section->document(), [](const QString&) { return true; });
    const QString path = pdfPath(QStringLiteral("printed.pdf"));
    const PrintOptions options = cardsOnly();
    ASSERT_TRUE(printToFile(printer, path, records, options));
    ASSERT_EQ(pdfPages(path), 3);
    const QStringList sheets = pdfText(path).split(QLatin1Char('\f'));
    ASSERT_GE(sheets.size(), 3);
    // Quotes and backslashes are included to show such characters reach the page as the same
    // extractable text.
    for (const char* value :
         {"Name", "Ada \"Countess\" Lovelace", "Notes", "Wrote C:\\notes\\", "Birthday", "1/1/1970",
          "Group", "Work", "Member", "Active", "Price", "2.5", "Record 1 of 3"})
        EXPECT_TRUE(sheets.at(0).contains(QString::fromUtf8(value))) << value << "\n"
                                                                     << sheets.at(0).toStdString();
    EXPECT_TRUE(sheets.at(1).contains(QStringLiteral("Charles Babbage")));
    EXPECT_TRUE(sheets.at(2).contains(QStringLiteral("Grace Hopper")));

    // The first card's two pictures, at most as large as stored; the others have none.
    const QList<QSize> pictures = pdfPictures(path, 1);
    // Every picture larger than 900 by 1000 pixels fails the check, so a whole page drawn as one
    // image would show up here.
    EXPECT_GE(pictures.size(), 2);
    for (const QSize& size : pictures)
        EXPECT_TRUE(size.width() <= 900 && size.height() <= 1000)
            << size.width() << "x" << size.height();
    EXPECT_TRUE(pdfPictures(path, 2).isEmpty());
    EXPECT_TRUE(pdfPictures(path, 3).isEmpty());

    // Where the PDF for mail puts them, as large.
    const QString mailed = pdfPath(QStringLiteral("mailed.pdf"));
    ASSERT_TRUE(printer.writePdf(mailed, records, options));
    // Words are compared to within one point in left edge, top and height, so the printer path
    // places and sizes text like the PDF writer.
    for (const QString& word : {QStringLiteral("Lovelace"), QStringLiteral("Active")}) {
        const QRectF printedBox = wordBox(path, word);
        const QRectF mailedBox = wordBox(mailed, word);
        // An empty box means the word was not found at all; the comparison would then be
        // meaningless.
        ASSERT_FALSE(mailedBox.isEmpty()) << word.toStdString();
        EXPECT_NEAR(printedBox.left(), mailedBox.left(), 1) << word.toStdString();
        EXPECT_NEAR(printedBox.top(), mailedBox.top(), 1) << word.toStdString();
        EXPECT_NEAR(printedBox.height(), mailedBox.height(), 1) << word.toStdString();
    }
}

// Names the two instances by whether shadows are on.
INSTANTIATE_TEST_SUITE_P(RecordPrintTest, PrintedCardTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "withLabelShadows" : "withoutShadows";
                         });

// A card longer than a page is cut: what falls below one page's part is not drawn into its
// margin, on the printer either.
TEST_F(RecordPrintTest, aLongCardLeavesTheMarginBelowEachPartBlank)
{
    // The section is closed before a record is added straight to the database and reopened
    // afterwards, so its record list includes the new record.
    section.reset();
    QStringList lines;
    for (int i = 1; i <= 150; ++i)
        lines << QStringLiteral("Line %1 of the notes").arg(i);
    const qint64 id = db.records().addRecordToDb(
        storetest::recordFor(db, {{nameId, QStringLiteral("Long")}, {notesId, lines.join('\n')}}));
    ASSERT_GT(id, 0);
    openSection();
    RecordList longOne;
    // Only the newly added record is printed, found by its id.
    for (const RecordPtr& record : section->listedRecords())
        if (record && record->recId == id)
            longOne.append(record);
    ASSERT_EQ(longOne.size(), 1);
    RecordCardPrinter printer(section->document(), [](const QString&) { return true; });
    const QString path = pdfPath(QStringLiteral("long.pdf"));
    PrintOptions options;
    // With the record footer off, any ink in the bottom rows can only come from card content
    // running past the page's part.
    options.includePageNumber = false;
    ASSERT_TRUE(printToFile(printer, path, longOne, options));
    const int pages = pdfPages(path);
    ASSERT_GE(pages, 2);
    EXPECT_TRUE(pdfText(path).contains(QStringLiteral("Line 1 of the notes")));
    // The last page is skipped; only pages followed by another part are cut, and those are the
    // ones where content could spill into the margin.
    for (int page = 1; page < pages; ++page) {
        // At 20 pixels an inch: the bottom margin, 40 points, is the last 11 rows.
        QTemporaryDir dir;
        const QString number = QString::number(page);
        ASSERT_TRUE(poppler(QStringLiteral("pdftoppm"),
                            {QStringLiteral("-r"), QStringLiteral("20"), QStringLiteral("-f"),
                             number, QStringLiteral("-l"), number, QStringLiteral("-png"), path,
                             dir.filePath(QStringLiteral("page"))}));
        const QStringList files = QDir(dir.path()).entryList({QStringLiteral("page*.png")});
        ASSERT_EQ(files.size(), 1);
        const QImage image(dir.filePath(files.first()));
        int ink = 0;
        // Counts dark pixels, grey under 200, in the bottom ten rows of the rendered page.
        for (int y = image.height() - 10; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 200)
                    ++ink;
        EXPECT_EQ(ink, 0) << "page " << page;
    }
}

// Values that do not fit the page print whole: a long number in a field that shares its row,
// and a large text taller than a page, every page of it.
struct LongValueCase {
    // Used in failure messages only; instance names come from the case index.
    const char* name;
    // Stored in the Price field, beside Total on the same row.
    QString price;
    // Number of "Line n of the notes" lines put in Notes.
    int notesLines;
    QStringList expected; // words pdftotext must find
    // Minimum number of pages the print must have.
    int leastPages;
};

// Adds a Total field that shares Price's row and prints one record at a time.
class LongValuePrintTest : public RecordPrintTest,
                           public ::testing::WithParamInterface<LongValueCase> {
protected:
    void SetUp() override
    {
        // Calls OutputTest::SetUp instead of RecordPrintTest::SetUp because the field order must
        // change before the section opens; this also means only the card options are cleared here.
        OutputTest::SetUp();
        // "Total" shares the row of "Price".
        totalId = addField(QStringLiteral("Total"), FieldType::Number);
        FieldOrder order;
        for (const FieldDefinition& field : db.structure().dbStructure())
            order.append({field.id, field.index,
                          field.id == priceId   ? totalId
                          : field.id == totalId ? priceId
                                                : 0});
        ASSERT_TRUE(db.structure().setFieldsOrder(order));
        openSection();
        Settings::instance().remove(SettingsKey::PrintPrefs);
    }
    // Set in SetUp once the field exists.
    qint64 totalId = 0;
};

TEST_P(LongValuePrintTest, printsWhole)
{
    const LongValueCase& c = GetParam();
    // Closed so the record added next appears when the section reopens.
    section.reset();
    QStringList lines;
    for (int i = 1; i <= c.notesLines; ++i)
        lines << QStringLiteral("Line %1 of the notes").arg(i);
    const qint64 id = db.records().addRecordToDb(
        storetest::recordFor(db, {{nameId, QStringLiteral("Long")},
                                  {notesId, lines.join('\n')},
                                  {priceId, c.price},
                                  {totalId, QStringLiteral("123456789.25")}}));
    ASSERT_GT(id, 0);
    openSection();
    RecordList one;
    for (const RecordPtr& record : section->listedRecords())
        if (record && record->recId == id)
            one.append(record);
    ASSERT_EQ(one.size(), 1);
    RecordCardPrinter printer(section->document(), [](const QString&) { return true; });
    const QString path = pdfPath(QStringLiteral("whole.pdf"));
    // Cards only, so the page count reflects the notes alone.
    ASSERT_TRUE(printToFile(printer, path, one, cardsOnly()));
    // In drawing order, without the breaks of a value wrapped onto more lines.
    QString text =
        poppler(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), path, QStringLiteral("-")})
            .value_or(QString());
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    for (QString word : c.expected)
        EXPECT_TRUE(text.contains(word.remove(QLatin1Char(' '))))
            << c.name << ": " << word.toStdString() << "\n"
            << text.toStdString();
    // Each page must also carry ink, so a long value cannot leave an empty sheet.
    EXPECT_GE(pdfPages(path), c.leastPages) << c.name;
    for (int page = 1; page <= pdfPages(path); ++page)
        EXPECT_TRUE(pdfPageHasInk(path, page)) << c.name << " page " << page;
}

// The first case has one note line and a 15-character price beside Total, fitting one page; the
// second has 150 note lines, which must run to at least three pages with the first, middle and
// last line all printed.
INSTANTIATE_TEST_SUITE_P(RecordPrintTest, LongValuePrintTest,
                         ::testing::Values(LongValueCase{"long number beside another field",
                                                         QStringLiteral("931333.54011757"),
                                                         1,
                                                         {QStringLiteral("931333.54011757"),
                                                          QStringLiteral("123456789.25")},
                                                         1},
                                           LongValueCase{"large text of three pages",
                                                         QStringLiteral("2.5"),
                                                         150,
                                                         {QStringLiteral("Line 1 of the notes"),
                                                          QStringLiteral("Line 75 of the notes"),
                                                          QStringLiteral("Line 150 of the notes")},
                                                         3}),
                         [](const ::testing::TestParamInfo<LongValueCase>& info) {
                             // Instance names follow the order of the two cases above.
                             return info.index == 0 ? std::string("longNumberBesideAnotherField")
                                                    : std::string("largeTextOfThreePages");
                         });

// The table prints as text too, on the printer the print dialog gives.
TEST_F(RecordPrintTest, thePrintedTableIsTextWithOnlyItsPicturesAsImages)
{
    const QString path = pdfPath(QStringLiteral("table.pdf"));
    QPrinter device(QPrinter::HighResolution);
    device.setOutputFormat(QPrinter::PdfFormat);
    device.setOutputFileName(path);
    PrintPages::setStandardLayout(device);
    // The table is printed straight through RecordTableOutput with default options, without the
    // panel.
    ASSERT_TRUE(RecordTableOutput::print(device, section->document().store(),
                                         section->listedRecords(), PrintOptions()));
    const QString text = pdfText(path);
    // Narrow columns wrap or cut the longer names.
    for (const char* value : {"Name", "Lovelace", "Babbage", "Grace", "Work", "2.5"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(value))) << value << "\n" << text.toStdString();
    // No picture on any page may exceed 900 by 1000 pixels, so no page is printed as a single
    // image.
    for (int page = 1; page <= pdfPages(path); ++page)
        for (const QSize& size : pdfPictures(path, page))
            EXPECT_TRUE(size.width() <= 900 && size.height() <= 1000)
                << size.width() << "x" << size.height();
}

// "Print background" covers the colour as well as the picture.
TEST_F(RecordPrintTest, theBackgroundColourPrintsOnlyWithTheBackground)
{
    const QColor colour(200, 40, 200);
    // Sets a background mode and a distinct magenta so its pixels can be counted apart from text
    // and white paper.
    ASSERT_TRUE(section->document().setBackgroundMode(1));
    ASSERT_TRUE(section->document().setBackgroundColor(colour));
    // Only the second record is printed.
    const RecordList second{section->listedRecords().at(1)};
    RecordCardPrinter printer(section->document(), [](const QString&) { return true; });
    PrintOptions options;
    options.printBackground = false;
    const QString without = pdfPath(QStringLiteral("without.pdf"));
    ASSERT_TRUE(printToFile(printer, without, second, options));
    // With the background off not one pixel near the colour may appear; with it on more than 100
    // must, at 20 pixels per inch.
    EXPECT_EQ(pixelsOf(without, 1, colour), 0);
    options.printBackground = true;
    const QString with = pdfPath(QStringLiteral("with.pdf"));
    ASSERT_TRUE(printToFile(printer, with, second, options));
    EXPECT_GT(pixelsOf(with, 1, colour), 100);
}

TEST_F(RecordPrintTest, fullSizePicturesFollowTheirRecordOnlyWithThePicturesOn)
{
    const RecordList first{section->listedRecords().first()};
    PrintOptions options;
    // The form page count is taken first, then full-size pictures are switched on; the first
    // record's two pictures each add one page after its form pages.
    const int formPages = int(layout(first, options).size());
    options.fullSizeImg = true;
    const QList<PrintLayout::Page> pages = layout(first, options);
    ASSERT_EQ(pages.size(), formPages + 2);
    // The first picture page's picture name ends in "_FR".
    EXPECT_TRUE(pages.at(formPages).picture.endsWith(QStringLiteral("_FR")));
    EXPECT_TRUE(pages.at(formPages + 1).isPicture());
    for (const PrintLayout::Page& page : pages)
        EXPECT_EQ(page.range.record, 1);
    // With printImages off the picture pages go, even though fullSizeImg is still on.
    options.printImages = false;
    EXPECT_EQ(layout(first, options).size(), formPages);

    options.printImages = true;
    const QString path = pdfPath(QStringLiteral("pictures.pdf"));
    RecordCardPrinter printer(section->document(), [](const QString&) { return true; });
    ASSERT_TRUE(printer.writePdf(path, first, options));
    EXPECT_EQ(pdfPages(path), formPages + 2);
    // The picture page has ink, so the picture is really drawn in the written PDF.
    EXPECT_TRUE(pdfPageHasInk(path, formPages + 1));
}

TEST_F(RecordPrintTest, noRecordsGiveNoPages)
{
    // An empty record list lays out to no pages, not one blank page.
    EXPECT_TRUE(layout({}, PrintOptions{}).isEmpty());
}

TEST_F(RecordPrintTest, pageNumbersOffLeaveNoFooterAndAPdfForMailHasNone)
{
    const RecordList records = section->listedRecords();
    RecordCardPrinter printer(section->document(), [](const QString&) { return true; });
    const QString path = pdfPath(QStringLiteral("plain.pdf"));
    // The options built by forPdf here print no "Record n of m" footer, and writing the PDF stores
    // nothing under the card options key that SetUp cleared.
    ASSERT_TRUE(printer.writePdf(path, records, PrintOptions::forPdf(true, true, true, false)));
    EXPECT_FALSE(pdfText(path).contains(QStringLiteral("Record 1 of")));
    EXPECT_FALSE(Settings::instance().contains(SettingsKey::PrintPrefs));
}

TEST_F(RecordPrintTest, aPdfThatCannotBeWrittenIsReportedAndLeavesNothing)
{
    RecordCardPrinter printer(section->document(), [](const QString&) { return true; });
    // The subfolders do not exist in the temporary directory, so the file cannot be created.
    const QString path = pdfPath(QStringLiteral("missing/folder/out.pdf"));
    EXPECT_FALSE(printer.writePdf(path, section->listedRecords(), PrintOptions{}));
    // A failed write must leave no partial file behind.
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(RecordPrintTest, printingNeverTouchesTheFormOnScreen)
{
    // The section's own form, as the user sees it.
    auto* live = new FieldsView(section->hostWindow());
    live->setGeometry(10, 10, 333, 222);
    section->hostWindow()->show();
    const QRect before = live->geometry();
    const int children = int(section->hostWindow()->children().size());
    // All three rows are selected, so every output path covers three records.
    section->selectRows({0, 1, 2});
    RecordOutputCommands commands(*section);

    // A PDF.
    ASSERT_TRUE(commands.writePdf(pdfPath(QStringLiteral("a.pdf")), PrintOptions{}));
    // A print, printed.
    RecordPrintPanel::setDialogOverride([&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdfPath(QStringLiteral("printed.pdf")));
        return true;
    });
    commands.print();
    ASSERT_NE(commands.printPanel(), nullptr);
    EXPECT_TRUE(commands.printPanel()->printWithDialog());
    // Closing the panel removes it after a short while; the wait below lets the next print open a
    // fresh one.
    commands.printPanel()->close();
    // A print, cancelled.
    RecordPrintPanel::setDialogOverride([](QPrinter&) { return false; });
    testsupport::waitUntil([&] { return commands.printPanel() == nullptr; });
    commands.print();
    ASSERT_NE(commands.printPanel(), nullptr);
    EXPECT_FALSE(commands.printPanel()->printWithDialog());
    commands.printPanel()->reject();
    testsupport::waitUntil([&] { return commands.printPanel() == nullptr; });

    EXPECT_EQ(live->geometry(), before);
    EXPECT_EQ(int(section->hostWindow()->children().size()), children);
    // The accepted print produced the three cards, as its last footer shows.
    EXPECT_GT(pdfPages(pdfPath(QStringLiteral("printed.pdf"))), 2);
    EXPECT_TRUE(pdfText(pdfPath(QStringLiteral("printed.pdf"))).contains("Record 3 of 3"));
}

TEST_F(RecordPrintTest, thePanelStoresItsOptionsAtOnceAndOnEveryChangeAndThePreviewFollows)
{
    section->selectRows({0});
    RecordOutputCommands commands(*section);
    commands.print();
    RecordPrintPanel* panel = commands.printPanel();
    ASSERT_NE(panel, nullptr);
    // Stored as soon as the panel opens, from the defaults.
    EXPECT_EQ(PrintOptions::load(SettingsKey::PrintPrefs), PrintOptions{});
    EXPECT_TRUE(Settings::instance().contains(SettingsKey::PrintPrefs));
    // The preview refreshes asynchronously, so its counter is polled before its value is read.
    ASSERT_TRUE(testsupport::waitUntil([&] { return panel->previewRefreshes() > 0; }));
    const int refreshes = panel->previewRefreshes();
    // Unchecking the record number box turns off includePageNumber in storage immediately and
    // triggers one more preview refresh.
    panel->accessory()->includeRecordNumber()->setChecked(false);
    EXPECT_FALSE(PrintOptions::load(SettingsKey::PrintPrefs).includePageNumber);
    EXPECT_TRUE(testsupport::waitUntil([&] { return panel->previewRefreshes() > refreshes; }));
    panel->reject();
    // The next run starts from the stored options.
    testsupport::waitUntil([&] { return commands.printPanel() == nullptr; });
    commands.print();
    ASSERT_NE(commands.printPanel(), nullptr);
    // A new panel reads the stored options, in both its options and its checkbox.
    EXPECT_FALSE(commands.printPanel()->options().includePageNumber);
    EXPECT_FALSE(commands.printPanel()->accessory()->includeRecordNumber()->isChecked());
    commands.printPanel()->reject();
}

TEST_F(RecordPrintTest, thePreviewHasThePrintedPagesAndDrawsThoseScrolledIntoViewOnly)
{
    section->selectRows({0, 1, 2});
    RecordOutputCommands commands(*section);
    commands.print();
    RecordPrintPanel* panel = commands.printPanel();
    ASSERT_NE(panel, nullptr);
    PagePreview* preview = panel->pagePreview();
    ASSERT_NE(preview, nullptr);
    const QString path = pdfPath(QStringLiteral("previewed.pdf"));
    RecordPrintPanel::setDialogOverride([&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        return true;
    });
    ASSERT_TRUE(panel->printWithDialog());
    const int count = panel->previewPageCount();
    // The preview's page count equals the printed page count.
    EXPECT_EQ(pdfPages(path), count);
    ASSERT_GE(count, 3);

    // Just after opening only the pages in view are kept: the first page is kept, the last is not.
    ASSERT_TRUE(testsupport::waitUntil([&] { return preview->keptPages().contains(0); }));
    EXPECT_FALSE(preview->keptPages().contains(count - 1));
    preview->scrollToPage(count - 1);
    ASSERT_TRUE(testsupport::waitUntil([&] { return preview->keptPages().contains(count - 1); }));
    // The first page left the view and was dropped.
    EXPECT_FALSE(preview->keptPages().contains(0));
    const QImage last = preview->keptPage(count - 1);
    bool ink = false;
    // The kept last page must have a pixel darker than mid grey, so it is really drawn and not
    // blank.
    for (int y = 0; y < last.height() && !ink; ++y)
        for (int x = 0; x < last.width() && !ink; ++x)
            ink = qGray(last.pixel(x, y)) < 128;
    EXPECT_TRUE(ink);

    // One option change: the pages are counted again and those in view drawn anew.
    const int drawn = preview->drawnPages();
    panel->accessory()->includeRecordNumber()->setChecked(false);
    EXPECT_TRUE(testsupport::waitUntil([&] { return preview->drawnPages() > drawn; }));
    RecordCardPrinter printer(section->document(), [](const QString&) { return true; });
    // Given the section's card form width, a standalone printer lays out on the panel printer's
    // page layout with the panel's options, and must reach the same page count as the preview.
    printer.setOriginalWidth(section->cardFormWidth());
    EXPECT_EQ(
        panel->previewPageCount(),
        printer.layout(panel->printer().pageLayout(), section->selectedRecords(), panel->options())
            .size());
    panel->reject();
}

TEST_F(RecordPrintTest, theTableShownPrintsTheRecordTableWithItsOwnOptions)
{
    section->selectRows({0});
    section->setTableViewShown(true);
    RecordOutputCommands commands(*section);
    commands.print();
    ASSERT_NE(commands.printPanel(), nullptr);
    // The table's panel has no print background option, and its options are stored under the table
    // key only, leaving the card key untouched.
    EXPECT_EQ(commands.printPanel()->accessory()->printBackground(), nullptr);
    EXPECT_TRUE(Settings::instance().contains(SettingsKey::PrintPrefsTableView));
    EXPECT_FALSE(Settings::instance().contains(SettingsKey::PrintPrefs));
    const QString path = pdfPath(QStringLiteral("table.pdf"));
    RecordPrintPanel::setDialogOverride([&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        return true;
    });
    EXPECT_TRUE(commands.printPanel()->printWithDialog());
    commands.printPanel()->reject();
    const QString text = pdfText(path);
    EXPECT_TRUE(text.contains(QStringLiteral("Grace Hopper")));
    // The table footer counts pages, not records.
    EXPECT_TRUE(text.contains(QStringLiteral("Page 1 of")));
    // The print job is titled with the database's name.
    EXPECT_EQ(pdfTitle(path), QStringLiteral("Contacts"));
}

TEST_F(RecordPrintTest, theTablesPreviewCountsItsPagesAndDrawsOnlyThoseInView)
{
    section.reset();
    // 150 one-field rows make a table of more than four pages, so the preview has pages out of
    // view.
    for (int i = 0; i < 150; ++i)
        ASSERT_GT(db.records().addRecordToDb(
                      storetest::recordFor(db, {{nameId, QString("Row %1").arg(i)}})),
                  0);
    openSection();
    section->setTableViewShown(true);
    RecordOutputCommands commands(*section);
    commands.print();
    RecordPrintPanel* panel = commands.printPanel();
    ASSERT_NE(panel, nullptr);
    PagePreview* preview = panel->pagePreview();
    ASSERT_NE(preview, nullptr) << "the table's preview draws every page before it shows";
    ASSERT_TRUE(testsupport::waitUntil([&] { return preview->drawnPages() > 0; }));
    const int count = panel->previewPageCount();
    ASSERT_GT(count, 4);
    // Fewer pages drawn than counted shows only pages in view are rendered.
    EXPECT_LT(preview->drawnPages(), count);
    const QString path = pdfPath(QStringLiteral("long table.pdf"));
    RecordPrintPanel::setDialogOverride([&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        return true;
    });
    ASSERT_TRUE(panel->printWithDialog());
    EXPECT_EQ(pdfPages(path), count);
    // The last page's footer carries the full count, e.g. "Page 7 of 7" when the preview counted
    // seven.
    EXPECT_TRUE(pdfText(path).contains(QStringLiteral("Page %1 of %1").arg(count)));
    panel->reject();
}

// The database window closes (from a queued call) while the print dialog is up: the panel and
// the dialog go with it, once, and nothing is printed.
TEST_F(RecordPrintTest, aWindowClosedWhileThePrintDialogIsUpTakesThePanelAlongAndPrintsNothing)
{
    section->selectRows({0});
    // Parented to the host window so it is destroyed with it; the QPointers show each deletion.
    auto* commands = new RecordOutputCommands(*section, section->hostWindow());
    const QPointer<RecordOutputCommands> watchedCommands(commands);
    commands->print();
    const QPointer<RecordPrintPanel> panel = commands->printPanel();
    ASSERT_NE(panel, nullptr);
    bool printed = false;
    // Records whether the panel ever emits printed.
    QObject::connect(panel, &RecordPrintPanel::printed, [&] { printed = true; });
    bool shown = false;
    QPointer<QWidget> dialog;
    // When a QPrintDialog opens, this runs once: it records the dialog and destroys the section
    // while the dialog is still up.
    const auto close = testsupport::onceModal("QPrintDialog", [&](QWidget* open) {
        shown = true;
        dialog = open;
        section.reset();
    });
    // printWithDialog returns false; afterwards the section, panel, commands and dialog are all
    // gone and printed was never emitted.
    EXPECT_FALSE(panel->printWithDialog());
    EXPECT_EQ(section, nullptr);
    EXPECT_TRUE(panel.isNull());
    EXPECT_TRUE(watchedCommands.isNull());
    EXPECT_TRUE(shown);
    EXPECT_TRUE(dialog.isNull());
    EXPECT_FALSE(printed);
}

TEST_F(RecordPrintTest, printAndMailNeedASelectedRecord)
{
    RecordOutputCommands commands(*section);
    QAction action;
    // With nothing selected, print, each mail command and export are disabled.
    for (int tag : {MenuPrint, MenuMailRecordsAsText, MenuMailRecordsAsPDF, MenuMailRecordsAsCSV,
                    MenuExportRecord})
        EXPECT_FALSE(commands.validate(tag, action)) << tag;
    section->selectRows({1});
    for (int tag : {MenuPrint, MenuMailRecordsAsText, MenuMailRecordsAsPDF, MenuMailRecordsAsCSV,
                    MenuExportRecord})
        EXPECT_TRUE(commands.validate(tag, action)) << tag;
    // validate also sets the action's text, singular for one selected record and plural for two.
    EXPECT_EQ(action.text(), QStringLiteral("Export Record…"));
    section->selectRows({0, 2});
    commands.validate(MenuExportRecord, action);
    EXPECT_EQ(action.text(), QStringLiteral("Export Records…"));
    // A command these output commands do not handle validates as false even with a selection.
    EXPECT_FALSE(commands.validate(MenuAddRecord, action));
}

} // namespace

namespace {

// Without the print module beside the program, Print says which part is missing and opens no
// panel; nothing crashes.
TEST_F(RecordPrintTest, withoutThePrintModulePrintSaysWhichPartIsMissing)
{
    section->selectRows({0});
    RecordOutputCommands commands(*section);
    // The current module is saved and restored right after print, before any check, so a failing
    // check below still leaves it in place for later tests.
    const Printing::Module* inside = Printing::module();
    Printing::provideBuiltIn(nullptr);
    Alert::TestHook::reset();
    // With the modal loop off, the alert is recorded without blocking the test.
    Alert::TestHook::setRunsModalLoop(false);
    commands.print();
    Printing::provideBuiltIn(inside);
    EXPECT_EQ(commands.printPanel(), nullptr);
    const QList<AlertRequest> shown = Alert::TestHook::shown();
    ASSERT_EQ(shown.size(), 1);
    // The single alert must name the library file the print module is expected in.
    EXPECT_TRUE(shown.first().informativeText.contains(QLatin1String("cardexo-print.so")))
        << shown.first().informativeText.toStdString();
    // Restores the alert hook's normal modal behaviour.
    Alert::TestHook::setRunsModalLoop(true);
}

} // namespace
