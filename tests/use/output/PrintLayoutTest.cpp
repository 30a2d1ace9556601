/*
 * Checks how printing lays records out. PrintLayout::pages stacks each record's form slices, then
 * its full-size pictures, down one long strip; ranges turns those pages into PrintRange rectangles
 * on the strip; footerText words each page's footer from the ranges. fitScale and appendRecord
 * cover a form drawn smaller to keep to one page, and TablePagination::fittedPicture covers where
 * a picture sits in the page area. The PrintOptions tests read and write the shared Settings
 * instance, so they remove their keys first, and the accessory tests drive the print panel's
 * checkboxes and listen to its optionsChanged signal.
 */
#include "PrintLayout.h"
#include "AccessoryPrintViewController.h"
#include "FieldType.h"
#include "PrintOptions.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "TablePagination.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The printable area the layout tests share: a full-size picture page takes its whole height of
// 700.
const QSizeF kArea(515, 700);

TEST(PrintLayoutTest, oneRecordWithTwoFullSizePicturesGivesItsFormPagesThenTwoPicturePages)
{
    // The form is cut in two slices, 700 and 200 high, making 900 in all; both pictures follow it.
    PrintLayout::RecordPages record;
    record.formPages = {QRectF(0, 0, 515, 700), QRectF(0, 700, 515, 200)};
    record.formHeight = 900;
    record.pictures = {QStringLiteral("/a"), QStringLiteral("/b")};
    const QList<PrintLayout::Page> pages = PrintLayout::pages({record}, kArea);
    // The pictures start after a gap of 5: the first at 900 + 5 = 905, the second at 905 + 700 + 5
    // = 1610, each as high as the area.
    const QList<PrintRange> expected{{QRectF(0, 0, 515, 700), 1},
                                     {QRectF(0, 700, 515, 200), 1},
                                     {QRectF(0, 905, 515, 700), 1},
                                     {QRectF(0, 1610, 515, 700), 1}};
    EXPECT_EQ(PrintLayout::ranges(pages), expected);
    EXPECT_FALSE(pages.at(1).isPicture());
    EXPECT_EQ(pages.at(2).picture, QStringLiteral("/a"));
    EXPECT_EQ(pages.at(3).picture, QStringLiteral("/b"));
    // Picture pages count as pages of the record they belong to, so all four say the same record.
    for (int i = 0; i < pages.size(); ++i)
        EXPECT_EQ(PrintLayout::footerText(0, PrintLayout::ranges(pages), i),
                  QStringLiteral("Record 1 of 1"));
}

TEST(PrintLayoutTest, everyPageOfTheSecondOfThreeRecordsSaysRecordTwoOfThree)
{
    // Brace order is form slices, form height, pictures; only the first record has a picture.
    PrintLayout::RecordPages plain{{QRectF(0, 0, 515, 400)}, 400, {}};
    PrintLayout::RecordPages long_{{QRectF(0, 0, 515, 700), QRectF(0, 700, 515, 100)}, 800, {}};
    PrintLayout::RecordPages pictured{{QRectF(0, 0, 515, 300)}, 300, {QStringLiteral("/p")}};
    // The records are handed in out of their declared order, so the pictured one is laid out
    // first.
    const QList<PrintLayout::Page> pages = PrintLayout::pages({pictured, long_, plain}, kArea);
    const QList<PrintRange> ranges = PrintLayout::ranges(pages);
    // One slice for the pictured record, one picture page, two slices for the long record and one
    // for the plain record.
    ASSERT_EQ(ranges.size(), 5);
    // Each page's rectangle lies where its own picture was stacked.
    EXPECT_EQ(ranges.at(0).rect, QRectF(0, 0, 515, 300));
    // The picture follows its record's 300-high form after a gap of 5.
    EXPECT_EQ(ranges.at(1).rect, QRectF(0, 305, 515, 700));
    // The next record starts 5 below the picture's end: 305 + 700 + 5 = 1010.
    EXPECT_EQ(ranges.at(2).rect, QRectF(0, 1010, 515, 700));
    // Slices of the same form touch: 1010 + 700 = 1710.
    EXPECT_EQ(ranges.at(3).rect, QRectF(0, 1710, 515, 100));
    // A record that follows a form directly also gets no gap: 1710 + 100 = 1810.
    EXPECT_EQ(ranges.at(4).rect, QRectF(0, 1810, 515, 400));
    // Indices 2 and 3 are the two slices of the second record, so both name it.
    EXPECT_EQ(PrintLayout::footerText(0, ranges, 2), QStringLiteral("Record 2 of 3"));
    EXPECT_EQ(PrintLayout::footerText(0, ranges, 3), QStringLiteral("Record 2 of 3"));
    // With 1 as the first argument the wording changes, and the fifth page reads "Page 3 of 3".
    EXPECT_EQ(PrintLayout::footerText(1, ranges, 4), QStringLiteral("Page 3 of 3"));
    // The map's "c" entry writes the rectangle as origin and size in braces.
    EXPECT_EQ(ranges.at(0).toMap().value(QStringLiteral("c")).toString(),
              QStringLiteral("{{0, 0}, {515, 300}}"));
}

// One row of the fit-scale table: a label for the test name, a form size and the scale it should
// get.
struct FormFitCase {
    const char* name;
    QSizeF form;
    double scale;
};

class FitScaleTest : public ::testing::TestWithParam<FormFitCase> {};

// A card slightly taller than the page is drawn smaller to keep to one page; a long one is cut.
TEST_P(FitScaleTest, aFormALittleTallerThanThePageKeepsToOnePage)
{
    // Every case uses a page 515 wide and 732 high.
    EXPECT_DOUBLE_EQ(PrintLayout::fitScale(GetParam().form, QSizeF(515, 732)), GetParam().scale);
}

// 780 is over the 732 page, so it shrinks to 732 / 780; 976 gives 732 / 976 = 0.75. A form of 1500
// and a form wider than the page both stay at 1 instead of being shrunk.
INSTANTIATE_TEST_SUITE_P(Table, FitScaleTest,
                         ::testing::Values(FormFitCase{"fits", {515, 700}, 1},
                                           FormFitCase{"exactly", {515, 732}, 1},
                                           FormFitCase{"lastRowOver", {515, 780}, 732.0 / 780},
                                           FormFitCase{"aThirdOver", {515, 976}, 0.75},
                                           FormFitCase{"long", {515, 1500}, 1},
                                           FormFitCase{"widerThanThePage", {800, 780}, 1}),
                         [](const ::testing::TestParamInfo<FormFitCase>& info) {
                             // The label becomes the name of each instantiated test.
                             return info.param.name;
                         });

TEST(PrintLayoutTest, aScaledFormIsOnePageWhosePartIsTheWholeForm)
{
    PrintLayout::RecordPages record;
    // At scale 0.5 the stored slice is in page units, half the size of the form it shows.
    record.scale = 0.5;
    record.formPages = {QRectF(0, 0, 250, 350)};
    record.formHeight = 350;
    QList<PrintLayout::Page> pages;
    double y = 10;
    // appendRecord adds to the list in place and moves y, the running position on the strip, past
    // what it added.
    PrintLayout::appendRecord(pages, y, 0, record, QSizeF(515, 732));
    ASSERT_EQ(pages.size(), 1);
    // The range keeps the slice's size and takes its top from the y handed in.
    EXPECT_EQ(pages.at(0).range.rect, QRectF(0, 10, 250, 350));
    // The form part is the slice divided by the scale: 250 / 0.5 = 500 and 350 / 0.5 = 700.
    EXPECT_EQ(pages.at(0).formRect, QRectF(0, 0, 500, 700));
    EXPECT_EQ(pages.at(0).scale, 0.5);
    // y moves by the form height: 10 + 350 = 360, with no gap added.
    EXPECT_EQ(y, 360);
}

TEST(PrintLayoutTest, noRecordsGiveNoPages)
{
    // Empty input gives no pages, and a footer for a page index with no ranges is an empty string.
    EXPECT_TRUE(PrintLayout::pages({}, kArea).isEmpty());
    EXPECT_TRUE(PrintLayout::footerText(0, QList<PrintRange>{}, 0).isEmpty());
}

// A picture's pixel size and the rectangle it should get in the 515 by 700 area.
struct FitCase {
    QSizeF picture;
    QRectF expected;
};

class PictureFitTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(PictureFitTest, aFullSizePictureFitsBothWaysCentred)
{
    // The picture is scaled by the smaller of the two ratios to the area, never above its own
    // size, and centred in the leftover space.
    const QRectF fitted = TablePagination::fittedPicture(GetParam().picture, kArea);
    EXPECT_NEAR(fitted.x(), GetParam().expected.x(), 0.01);
    EXPECT_NEAR(fitted.y(), GetParam().expected.y(), 0.01);
    EXPECT_NEAR(fitted.width(), GetParam().expected.width(), 0.01);
    EXPECT_NEAR(fitted.height(), GetParam().expected.height(), 0.01);
}

// For 2000 by 1000, 515 / 2000 = 0.2575 beats 700 / 1000, giving 515 by 257.5 and a top of (700 -
// 257.5) / 2 = 221.25. For 500 by 1400, 0.5 beats 1.03, giving 250 by 700 and a left of 132.5.
INSTANTIATE_TEST_SUITE_P(
    Pictures, PictureFitTest,
    ::testing::Values(FitCase{{100, 50}, {207.5, 325, 100, 50}},      // own size, centred
                      FitCase{{2000, 1000}, {0, 221.25, 515, 257.5}}, // wider than tall
                      FitCase{{900, 1000}, {0, 63.89, 515, 572.22}},  // taller, but width decides
                      FitCase{{500, 1400}, {132.5, 0, 250, 700}},     // height decides
                      FitCase{{515, 700}, {0, 0, 515, 700}}));        // exactly the area

TEST(PrintLayoutTest, fullSizePicturesOfARecordPreferTheFullResolutionCopyAndSkipMissingFiles)
{
    QTemporaryDir dir;
    // Empty files are enough: only whether the file exists matters here.
    for (const char* name : {"5", "5_FR", "6"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    FieldStructure structure;
    for (qint64 id : {1, 2, 3, 4}) {
        FieldDefinition field;
        field.id = id;
        // Fields 1 to 3 are pictures; field 4 is text whose value happens to match a picture file
        // name.
        field.type = id == 4 ? FieldType::SmallText : FieldType::Image;
        structure.append(field);
    }
    RecordDict record;
    record.setValue(1, qint64(5));
    // Field 2 points at a picture with no file on disk.
    record.setValue(2, qint64(9)); // no file
    record.setValue(3, qint64(6));
    record.setValue(4, QStringLiteral("5"));
    // Field 1 gives 5_FR rather than 5, field 2 is dropped, field 3 gives 6 with no
    // full-resolution copy, and the text field adds nothing.
    EXPECT_EQ(
        PrintLayout::imagesOfRecord(record, structure, dir.path()),
        QStringList({dir.filePath(QStringLiteral("5_FR")), dir.filePath(QStringLiteral("6"))}));
}

TEST(PrintOptionsTest, missingPrintPrefsGiveTheDefaultsAndStoredOnesComeBack)
{
    // Settings is shared between tests, so the key is removed to read the defaults of a missing
    // entry.
    Settings::instance().remove(SettingsKey::PrintPrefs);
    const PrintOptions defaults = PrintOptions::load(SettingsKey::PrintPrefs);
    EXPECT_TRUE(defaults.fitToPage);
    EXPECT_TRUE(defaults.printImages);
    EXPECT_TRUE(defaults.printBackground);
    EXPECT_FALSE(defaults.fullSizeImg);
    EXPECT_TRUE(defaults.includePageNumber);

    PrintOptions changed = defaults;
    changed.includePageNumber = false;
    changed.fullSizeImg = true;
    changed.store(SettingsKey::PrintPrefs);
    // A stored set comes back equal, while the table view's key, stored apart, still reads as a
    // fresh PrintOptions.
    EXPECT_EQ(PrintOptions::load(SettingsKey::PrintPrefs), changed);
    EXPECT_EQ(PrintOptions::load(SettingsKey::PrintPrefsTableView), PrintOptions{});
}

TEST(PrintOptionsTest, theCardFormBackgroundIsThePreferencesChoice)
{
    Settings& settings = Settings::instance();
    settings.remove(SettingsKey::PrintPrefs);
    // The card form's background choice lives under its own key as well as inside the print
    // options.
    settings.remove(SettingsKey::PrintCardBackground);
    PrintOptions stored;
    stored.printBackground = true;
    stored.store(SettingsKey::PrintPrefs);
    // Storing the card form options also writes their background choice, as 1, to that key.
    EXPECT_EQ(settings.intValue(SettingsKey::PrintCardBackground), 1);

    // Unticked in Preferences: the card form prints without it, the table's options stay.
    settings.setValue(SettingsKey::PrintCardBackground, 0);
    // Loading the card form options takes the background from the separate key, over what was
    // stored with them.
    EXPECT_FALSE(PrintOptions::load(SettingsKey::PrintPrefs).printBackground);
    EXPECT_TRUE(PrintOptions::load(SettingsKey::PrintPrefsTableView).printBackground);
    settings.setValue(SettingsKey::PrintCardBackground, 1);
    EXPECT_TRUE(PrintOptions::load(SettingsKey::PrintPrefs).printBackground);

    // Unticked in the print panel: Preferences shows it.
    stored.printBackground = false;
    stored.store(SettingsKey::PrintPrefs);
    EXPECT_EQ(settings.intValue(SettingsKey::PrintCardBackground), 0);
    PrintOptions table;
    table.store(SettingsKey::PrintPrefsTableView);
    // Storing the table view's options leaves the card form's background key untouched.
    EXPECT_EQ(settings.intValue(SettingsKey::PrintCardBackground), 0);
}

TEST(PrintOptionsTest, optionsTable)
{
    // Full-size pages need the pictures.
    PrintOptions options;
    options.fullSizeImg = true;
    options.printImages = false;
    // Full-size pages need both full size and pictures to be on.
    EXPECT_FALSE(options.fullSizePages());
    options.printImages = true;
    EXPECT_TRUE(options.fullSizePages());
    // A missing key reads as off.
    EXPECT_EQ(PrintOptions::fromMap({{PrintOptions::kFitToPage, 1}}).printImages, false);
    // A PDF for a mail has no footer.
    EXPECT_FALSE(PrintOptions::forPdf(true, true, true, false).includePageNumber);
}

TEST(AccessoryTest, picturesOffDisablesFullSizeWhichComesBackWithItsState)
{
    // The true argument builds the card form's panel; false builds the table view's.
    AccessoryPrintViewController accessory(true);
    PrintOptions options;
    options.fullSizeImg = true;
    accessory.setOptions(options);
    QList<PrintOptions> heard;
    QObject::connect(&accessory, &AccessoryPrintViewController::optionsChanged,
                     [&](const PrintOptions& changed) { heard.append(changed); });
    // Unticking pictures greys out the full-size box.
    accessory.printImages()->setChecked(false);
    EXPECT_FALSE(accessory.printFullResImages()->isEnabled());
    // The options then report no full-size pages, because pictures are off.
    EXPECT_FALSE(accessory.options().fullSizePages());
    accessory.printImages()->setChecked(true);
    EXPECT_TRUE(accessory.printFullResImages()->isEnabled());
    // The full-size box kept its tick while disabled, so it is on again once pictures come back.
    EXPECT_TRUE(accessory.printFullResImages()->isChecked());
    // One optionsChanged signal for each of the two toggles.
    ASSERT_EQ(heard.size(), 2);
    EXPECT_TRUE(heard.last().fullSizePages());
}

TEST(AccessoryTest, summariesListEveryOptionCardFormFiveTableFour)
{
    PrintOptions off;
    // All four are off, and full size is off by default, so every summary should read "No".
    off.fitToPage = off.printImages = off.printBackground = off.includePageNumber = false;
    AccessoryPrintViewController card(true);
    card.setOptions(off);
    AccessoryPrintViewController table(false);
    table.setOptions(off);
    const QList<AccessoryPrintViewController::SummaryItem> items = card.localizedSummaryItems();
    // The card panel lists five items and the table panel four.
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(table.localizedSummaryItems().size(), 4);
    QStringList names;
    for (const auto& item : items) {
        names.append(item.name);
        EXPECT_EQ(item.description, QStringLiteral("No"));
    }
    // The items come in this order, whatever order the options are declared in.
    EXPECT_EQ(names, QStringList({"includePageNumber", "fitToPage", "printImages", "fullSizeImg",
                                  "printBackground"}));
    EXPECT_EQ(card.windowTitle(), QStringLiteral("Cardexo"));
}

} // namespace
