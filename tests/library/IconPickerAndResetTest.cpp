/*
 * Tests for the icon picker sheet and the database recovery sheet, driven through their public
 * methods, with only the Escape test sending a real key. makePicker builds a picker on a parent
 * window, wires its delegate to an Ended record and shows it attached, so each test can press
 * buttons and then check how often the sheet ended and with which code. The custom-picture test
 * swaps the file panel for a lambda through the static setOpenPanel and waits for the picture to
 * be read off the main thread, then puts the default back. The recovery tests build a bundle in a
 * fresh databases folder, tick the sheet's boxes and check the sheet's lifetime and the rows left
 * after the reset.
 */
#include "LibraryTestSupport.h"
#include "TemplateTestSupport.h"
#include "TestSupport.h"

#include "ProgressSheet.h"
#include "RecoverDBController.h"
#include "StandardIconPicker.h"
#include "TileGridView.h"

#include "Artwork.h"
#include "FolderPaths.h"
#include "Pictures.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Records each call of a sheet's delegate, so a test can tell that a sheet ended exactly once and
// not again later.
struct Ended {
    int calls = 0;
    // Starts at -1, which none of the codes handed back in these tests (0, 1 and 3) can be
    // mistaken for.
    int code = -1;
};

// The delegate captures ended by reference, so the Ended must outlive every call the picker can
// still make; the picker is a child of window and goes with it.
StandardIconPicker* makePicker(QWidget& window, Ended& ended)
{
    auto* picker = new StandardIconPicker(&window);
    picker->setDelegate([&ended](StandardIconPicker*, int code) {
        ++ended.calls;
        ended.code = code;
    });
    picker->displayAttachedTo(&window);
    return picker;
}

} // namespace

TEST(StandardIconPicker, offersTheTwentyTwoIconsWithTheFirstSelected)
{
    QWidget window;
    Ended ended;
    StandardIconPicker* picker = makePicker(window, ended);
    // Checks both ends of the list: 22 rows with row 0 selected, and the last row, 21, selected
    // further down.
    EXPECT_EQ(picker->list()->model()->rowCount(), 22);
    EXPECT_EQ(picker->list()->firstSelectedRow(), 0);
    EXPECT_EQ(picker->selectedIconName(), "iconPasswords");
    EXPECT_EQ(picker->selectedIcon().size(),
              QSize(Artwork::kStoredIconSize, Artwork::kStoredIconSize));
    EXPECT_TRUE(picker->customIcon().isNull());
    EXPECT_EQ(picker->list()->gridSize(),
              QSize(StandardIconPicker::kCellSize, StandardIconPicker::kCellSize));
    picker->list()->selectOnly(21);
    EXPECT_EQ(picker->selectedIconName(), "iconVehicle");
}

TEST(StandardIconPicker, eachButtonEndsTheSheetWithItsCode)
{
    // Each button is a pointer to a picker method, called on a fresh picker below, paired with the
    // code its sheet must end with.
    const struct {
        void (StandardIconPicker::*button)();
        int code;
    } cases[] = {{&StandardIconPicker::ok, 0},
                 {&StandardIconPicker::none, 1},
                 {&StandardIconPicker::cancel, 3}};
    for (const auto& c : cases) {
        // A new window and Ended for each case, so each picker's call count starts at zero.
        QWidget window;
        Ended ended;
        StandardIconPicker* picker = makePicker(window, ended);
        (picker->*c.button)();
        EXPECT_EQ(ended.calls, 1);
        EXPECT_EQ(ended.code, c.code);
        EXPECT_FALSE(picker->isVisible());
    }
}

TEST(StandardIconPicker, escapeInTheGridCancelsTheSheet)
{
    QWidget window;
    // The window is shown so that the attached picker is exposed and can take a real key event.
    window.show();
    Ended ended;
    StandardIconPicker* picker = makePicker(window, ended);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(picker));
    picker->list()->setFocus();
    QTest::keyClick(picker->list(), Qt::Key_Escape);
    EXPECT_EQ(ended.calls, 1);
    EXPECT_EQ(ended.code, StandardIconPicker::ResultCancel);
    EXPECT_FALSE(picker->isVisible());
}

TEST(StandardIconPicker, okWithoutASelectedIconHandsNoIcon)
{
    QWidget window;
    Ended ended;
    StandardIconPicker* picker = makePicker(window, ended);
    // With no row selected, OK still ends the sheet with ResultOK but hands over a null icon.
    picker->list()->selectionModel()->clearSelection();
    picker->ok();
    EXPECT_EQ(ended.code, StandardIconPicker::ResultOK);
    EXPECT_TRUE(picker->selectedIcon().isNull());
}

TEST(StandardIconPicker, otherTakesAPictureFileFittedIntoAHundredPoints)
{
    QTemporaryDir dir;
    const QString big = dir.filePath("big.png");
    // A 300 by 150 picture, so fitting it into 100 points must keep its 2:1 shape, giving 100 by
    // 50.
    QImage image(300, 150, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    image.save(big);
    const QString broken = dir.filePath("broken.png");
    // A file named as a PNG that is not a picture, which must still end the sheet with ResultOther
    // but with no icon.
    librarytest::makeFile(dir.path(), "broken.png");

    std::optional<QString> answer;
    // The lambda reads answer by reference, so each later assignment changes what the panel
    // returns; left empty, the first call acts as a cancelled panel.
    StandardIconPicker::setOpenPanel([&answer](QWidget*) { return answer; });

    QWidget window;
    Ended ended;
    StandardIconPicker* picker = makePicker(window, ended);
    picker->other(); // the panel is cancelled: the picker stays open with its selection
    EXPECT_EQ(ended.calls, 0);
    EXPECT_TRUE(picker->isVisible());
    EXPECT_EQ(picker->list()->firstSelectedRow(), 0);

    answer = big;
    picker->other(); // read off the main thread: the sheet ends once it is read
    // The picture is read off the main thread, so the delegate is only called once the read ends,
    // waited for here up to 5000 ms.
    ASSERT_TRUE(testsupport::waitUntil([&ended] { return ended.calls > 0; }, 5000));
    EXPECT_EQ(ended.calls, 1);
    EXPECT_EQ(ended.code, StandardIconPicker::ResultOther);
    EXPECT_EQ(picker->customIcon().size(), QSize(100, 50));

    Ended brokenEnded;
    StandardIconPicker* second = makePicker(window, brokenEnded);
    answer = broken;
    second->other();
    ASSERT_TRUE(testsupport::waitUntil([&brokenEnded] { return brokenEnded.calls > 0; }, 5000));
    EXPECT_EQ(brokenEnded.code, StandardIconPicker::ResultOther);
    EXPECT_TRUE(second->customIcon().isNull());

    // Cancelled while the picture is read: the read ends nothing a second time.
    Ended cancelled;
    StandardIconPicker* third = makePicker(window, cancelled);
    answer = big;
    third->other();
    third->cancel();
    // Lets the read still running finish and deliver its result before the count is checked, so a
    // late second end would show as two calls.
    testsupport::waitForBackgroundWork();
    QApplication::processEvents();
    EXPECT_EQ(cancelled.calls, 1);
    EXPECT_EQ(cancelled.code, StandardIconPicker::ResultCancel);
    EXPECT_TRUE(third->customIcon().isNull());
    // The panel is static and would otherwise stay swapped for the tests that follow.
    StandardIconPicker::setOpenPanel({});

    // Worked sizes: 80 by 300 has its height cut to 100 and its width scaled to 80 × 100 / 300 =
    // 26.7, rounded to 27; 50 by 80 fits as it is; 101 by 101 drops to 100 by 100.
    const struct {
        QSize in, out;
    } sizes[] = {{{300, 150}, {100, 50}},
                 {{50, 80}, {50, 80}},
                 {{80, 300}, {27, 100}},
                 {{100, 100}, {100, 100}},
                 {{101, 101}, {100, 100}}};
    for (const auto& s : sizes)
        EXPECT_EQ(StandardIconPicker::customIconSize(s.in), s.out) << s.in.width();
}

TEST(StandardIconPicker, otherKeepsTheColoursOfPalettePictures)
{
    // Pictures of two colours (left and right half) as palette files of 1 bit, with and without a
    // transparent colour, and of 8 bits; small and past the icon's size. Each is stored as the
    // icon is (TIFF) and read back.
    QTemporaryDir dir;
    const QRgb left = qRgb(200, 30, 40);
    const QRgb right = qRgb(20, 60, 220);
    const struct {
        const char* name;
        QImage::Format format;
        bool transparent;
        int width;
    } cases[] = {{"mono", QImage::Format_Mono, false, 37},
                 {"mono transparent", QImage::Format_Mono, true, 37},
                 {"mono large", QImage::Format_Mono, false, 301},
                 {"indexed", QImage::Format_Indexed8, false, 37}};
    for (const auto& c : cases) {
        QImage picture(c.width, 20, c.format);
        // Index 0 is the left colour and index 1 the right one, or, for the transparent case, the
        // right colour with alpha 0.
        picture.setColorTable({left, c.transparent ? qRgba(20, 60, 220, 0) : right});
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, x < c.width / 2 ? 0 : 1);
        const QString path = dir.filePath(QString::fromLatin1(c.name) + ".png");
        ASSERT_TRUE(picture.save(path, "PNG")) << c.name;
        // Goes through the same steps as a picked file: decoded for a size of 100, fitted, stored
        // as TIFF and read back.
        const QImage icon =
            StandardIconPicker::fittedCustomIcon(Pictures::decodeFileForSize(path, 100));
        const QImage stored = Pictures::decode(Pictures::encodeTiff(icon));
        ASSERT_FALSE(stored.isNull()) << c.name;
        const int y = stored.height() / 2;
        // Only the RGB bits are compared, one pixel in from each edge, away from the middle where
        // the two halves meet after scaling.
        EXPECT_EQ(stored.pixel(1, y) & 0xffffff, left & 0xffffff) << c.name;
        if (!c.transparent)
            EXPECT_EQ(stored.pixel(stored.width() - 2, y) & 0xffffff, right & 0xffffff) << c.name;
        else
            EXPECT_EQ(qAlpha(stored.pixel(stored.width() - 2, y)), 0) << c.name;
    }
}

TEST(RecoverDBController, okIsEnabledOnlyWithAChoiceAndWithoutOneChangesNothing)
{
    librarytest::freshDatabasesFolder();
    const QString bundle = librarytest::makeBundle(FolderPaths::databasesPath(), "Books.cardexo");
    librarytest::exec(bundle, "CREATE TABLE groups ('name')");
    librarytest::exec(bundle, "INSERT INTO groups VALUES ('G')");
    QWidget window;
    // A QPointer, so the test can see the sheet delete itself once deferred deletions run.
    QPointer<RecoverDBController> sheet = new RecoverDBController;
    int done = 0;
    sheet->displayWithDBName("Books.cardexo", &window, [&done](const QString&, bool) { ++done; });
    EXPECT_EQ(sheet->windowTitle(), "Recover Books database");
    EXPECT_FALSE(sheet->okButton()->isEnabled());
    // Each click toggles the box, and OK is enabled only while a box is ticked.
    sheet->groupBox()->click();
    EXPECT_TRUE(sheet->okButton()->isEnabled());
    sheet->groupBox()->click();
    EXPECT_FALSE(sheet->okButton()->isEnabled());
    sheet->ok(); // pressed anyway: the sheet closes, nothing runs
    EXPECT_FALSE(sheet->isVisible());
    // Runs the sheet's deferred deletion now, so the QPointer below turns null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(sheet.isNull());
    EXPECT_EQ(done, 0);
}

TEST(RecoverDBController, theChosenResetRunsThenTheDelegateIsTold)
{
    // The pause before the sheet ends is static; it is set to 0 here so the test doesn't wait and
    // set back to 1000 at the end.
    RecoverDBController::setFinishPause(0);
    librarytest::freshDatabasesFolder();
    const QString bundle = librarytest::makeBundle(FolderPaths::databasesPath(), "Books.cardexo");
    librarytest::exec(bundle, "CREATE TABLE groups ('name')");
    librarytest::exec(bundle, "INSERT INTO groups VALUES ('G')");
    // A field row with adjacent 2, which the pairing reset must turn to -1 while the one group row
    // stays.
    librarytest::exec(bundle, "INSERT INTO fields_table (field_name, field_type, order_index, "
                              "adjacent) VALUES ('A', 1, 1, 2)");
    QWidget window;
    QPointer<RecoverDBController> sheet = new RecoverDBController;
    QString told;
    bool succeeded = false;
    sheet->displayWithDBName("Books.cardexo", &window,
                             [&told, &succeeded](const QString& name, bool ok) {
                                 told = name;
                                 succeeded = ok;
                             });
    sheet->displacementBox()->click(); // pairing only: the groups stay
    sheet->ok();
    // The progress sheet is up straight after OK, before the reset has finished.
    ASSERT_TRUE(sheet->progress());
    EXPECT_EQ(sheet->progress()->messageText(), "Resetting");
    EXPECT_EQ(sheet->progress()->informativeText(), "Resetting “Books” database…");
    ASSERT_TRUE(testsupport::waitUntil([&] { return !told.isEmpty(); }));
    EXPECT_EQ(told, "Books.cardexo");
    EXPECT_TRUE(succeeded);
    EXPECT_EQ(templatetest::firstValue(bundle, "select adjacent from fields_table"), "-1");
    EXPECT_EQ(templatetest::firstValue(bundle, "select count(*) from groups"), "1");
    // After telling its delegate, the sheet deletes itself.
    EXPECT_TRUE(testsupport::waitUntil([&] { return sheet.isNull(); }));
    RecoverDBController::setFinishPause(1000);
}
