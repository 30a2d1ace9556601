/*
 * Checks that DisplaySettingsStore::read, which reads a bundle's display settings in one pass,
 * answers exactly what each separate getter of the database's stores answers. Each FileState
 * prepares the bundle after a new database is opened, from an untouched file to one with missing
 * tables, empty tables, missing columns, an extra row, garbage bytes or no file at all. The
 * parameterized test calls read before any getter, because the getters add missing columns to the
 * file. A second test checks that read itself leaves the file's schema unchanged.
 */
#include "StoreFixture.h"

#include "Clock.h"
#include "DisplaySettings.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <ostream>

using namespace storetest;

namespace {

// Writes every display setting, with the clock pinned to a different time for each group, so the
// icon, layout, companion font and companion background dates all differ and a date read from the
// wrong table shows up.
void setEverySetting(DBManager& db)
{
    Clock::setOverride([] { return 1700000000.25; });
    ASSERT_TRUE(db.datesAndIcon().createGeneralInfoTable());
    EXPECT_TRUE(db.datesAndIcon().setEditDate(QDateTime::fromSecsSinceEpoch(1700000100, Qt::UTC)));
    ASSERT_TRUE(db.datesAndIcon().setIcon(testPicture(8, 8, Qt::blue)));
    Clock::setOverride([] { return 1700000200.5; });
    ASSERT_TRUE(db.appearance().setBackgroundImage(testPicture(20, 10, Qt::yellow)));
    ASSERT_TRUE(db.appearance().setBackgroundMode(1));
    ASSERT_TRUE(db.appearance().setBackgroundColor(QColor(7, 8, 9)));
    Clock::setOverride([] { return 1700000300.0; });
    ASSERT_TRUE(db.appearance().setLabelFont(FontValue{"Georgia", 15}));
    ASSERT_TRUE(db.appearance().setTextFont(FontValue{"Courier", 11}));
    ASSERT_TRUE(db.appearance().setLabelColor(QColor(10, 20, 30)));
    ASSERT_TRUE(db.appearance().setTextColor(QColor(40, 50, 60)));
    ASSERT_TRUE(db.appearance().setLabelShadow(true));
    ASSERT_TRUE(db.appearance().setLabelShadowColor(QColor(1, 2, 3)));
    ASSERT_TRUE(db.appearance().setTextShadow(true));
    ASSERT_TRUE(db.appearance().setTextShadowColor(QColor(4, 5, 6)));
    ASSERT_TRUE(db.appearance().setCreateEditDateDisplay(false));
    Clock::setOverride([] { return 1700000400.0; });
    ASSERT_TRUE(db.companion().setCompanionLabelFontPreferences({"Palatino", 17}));
    ASSERT_TRUE(db.companion().setCompanionValueFontPreferences({"Menlo", 9.5}));
    Clock::setOverride([] { return 1700000500.0; });
    ASSERT_TRUE(db.companion().setCompanionBackgroundImage(testPicture(6, 6, Qt::cyan)));
    ASSERT_TRUE(db.companion().setCompanionBackgroundSource(2));
    // Sets the clock back so the getters and later tests read real time.
    Clock::setOverride(nullptr);
}

// One prepared file: `name` becomes the test's name and its printed form, and `prepare` changes
// the database or the raw bundle after it is opened.
struct FileState {
    const char* name;
    void (*prepare)(DBManager& db, const QString& bundle);
};

// The file states each getter must agree with read on.
const FileState kFileStates[] = {
    {"aNewFile", [](DBManager&, const QString&) {}},
    {"everySettingSet", [](DBManager& db, const QString&) { setEverySetting(db); }},
    {"tablesMissing",
     [](DBManager&, const QString& bundle) {
         // Drops all five settings tables, so every value must fall back to what a missing table
         // answers.
         for (const char* table : {"general_info", "icon", "layout_info", "iphone_font_preferences",
                                   "iphone_background"})
             exec(bundle, QStringLiteral("DROP TABLE IF EXISTS %1").arg(QLatin1String(table)));
     }},
    {"tablesWithoutRows",
     [](DBManager& db, const QString& bundle) {
         // Writes every setting and then deletes the rows, leaving the tables with their columns
         // but no data.
         setEverySetting(db);
         for (const char* table : {"general_info", "icon", "layout_info", "iphone_font_preferences",
                                   "iphone_background"})
             exec(bundle, QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
     }},
    {"tablesMissingColumns",
     [](DBManager&, const QString& bundle) {
         // Rebuilds each table with only some of its columns, so read and the getters must both
         // handle columns that are absent.
         exec(bundle, "DROP TABLE general_info");
         exec(bundle, "DROP TABLE IF EXISTS layout_info");
         exec(bundle, "CREATE TABLE general_info (creation, edit)");
         exec(bundle, "INSERT INTO general_info VALUES (1000, 2000)");
         exec(bundle, "CREATE TABLE icon (img, date)");
         exec(bundle, "INSERT INTO icon VALUES (0, 3000)");
         exec(bundle, "CREATE TABLE layout_info (bkg_img, label_color, date)");
         // The label colour is stored as comma-separated text, here red 10, green 20, blue 30.
         exec(bundle, "INSERT INTO layout_info VALUES (0, '10,20,30', 4000)");
         exec(bundle, "CREATE TABLE iphone_font_preferences (label_font_name, label_font_size, "
                      "value_font_name, date)");
         exec(bundle, "INSERT INTO iphone_font_preferences VALUES ('Palatino', 17, 'Menlo', 5000)");
         exec(bundle, "CREATE TABLE iphone_background (img, source)");
         exec(bundle, "INSERT INTO iphone_background VALUES (0, 3)");
     }},
    // The pictures and the companion's source come from the first row, the times of the
    // companion's settings from row 1.
    {"aRowBeforeRowOne",
     [](DBManager& db, const QString& bundle) {
         setEverySetting(db);
         // Rowid 0 sorts before the row written by setEverySetting, so the icon and companion
         // background tables each get two rows.
         exec(bundle, "INSERT INTO icon (rowid, img, length, date) VALUES (0, 0, 0, 6000)");
         exec(bundle, "INSERT INTO iphone_background (rowid, img, length, date, source) "
                      "VALUES (0, 0, 0, 7000, 5)");
     }},
    {"aFileThatIsNoDatabase",
     [](DBManager&, const QString& bundle) {
         // Overwrites the database file with bytes that are not a SQLite database.
         QFile file(QDir(bundle).filePath(QStringLiteral("database.db")));
         ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
         file.write("not a database at all");
     }},
    {"aMissingFile",
     [](DBManager&, const QString& bundle) {
         // Deletes the database file, so the bundle holds no database at all.
         ASSERT_TRUE(QFile::remove(QDir(bundle).filePath(QStringLiteral("database.db"))));
     }},
};

// Lets gtest print a state by its name in failure messages instead of as raw bytes.
void PrintTo(const FileState& state, std::ostream* out)
{
    *out << state.name;
}

// Runs each test once for each entry of kFileStates.
class DisplaySettingsRead : public StoreTest, public ::testing::WithParamInterface<FileState> {};

} // namespace

// The merge reads both copies' settings in one go; it must choose what the getters answer.
TEST_P(DisplaySettingsRead, answersWhatEachGetterAnswers)
{
    // The default icon is what both sides must answer when no icon is stored.
    DatesAndIconStore::setDefaultIcon(testPicture(4, 4, Qt::green));
    openNew();
    // Changes the file after openNew, so what is compared is the prepared state.
    GetParam().prepare(db, bundle);
    // Read before the getters, which add missing card columns to the file.
    const StoredDisplaySettings stored = DisplaySettingsStore::read(bundle);
    const DisplaySettings& s = stored.settings;

    // Dates, then the icon; each pair compares read's answer with the getter's.
    EXPECT_EQ(s.creation, db.datesAndIcon().creationDate());
    EXPECT_EQ(s.edit, db.datesAndIcon().editDate());
    EXPECT_EQ(stored.icon.image(), db.datesAndIcon().getIcon());
    EXPECT_EQ(stored.iconDate, db.datesAndIcon().getIconDate());

    // The card background: image, mode, colour and the date of the picture.
    EXPECT_EQ(stored.backgroundImage.image(), db.appearance().getBackgroundImage());
    EXPECT_EQ(s.backgroundMode, db.appearance().getBackgroundMode());
    EXPECT_EQ(s.backgroundColor, db.appearance().getBackgroundColor());
    EXPECT_EQ(stored.backgroundDate, db.appearance().getBackgroundDate());

    // The layout's fonts, colours, shadows and date display, sharing one layout date.
    EXPECT_EQ(s.labelFont, db.appearance().getLabelFont());
    EXPECT_EQ(s.textFont, db.appearance().getTextFont());
    EXPECT_EQ(s.labelColor, db.appearance().getLabelColor());
    EXPECT_EQ(s.textColor, db.appearance().getTextColor());
    EXPECT_EQ(s.labelShadow, db.appearance().getLabelShadow());
    EXPECT_EQ(s.labelShadowColor, db.appearance().getLabelShadowColor());
    EXPECT_EQ(s.textShadow, db.appearance().getTextShadow());
    EXPECT_EQ(s.textShadowColor, db.appearance().getTextShadowColor());
    EXPECT_EQ(s.createEditDateDisplay, db.appearance().getCreateEditDateDisplay());
    EXPECT_EQ(stored.layoutDate, db.appearance().getLayoutDate());

    // The companion's font preferences and background, each with its own date.
    EXPECT_EQ(s.companionLabelFont, db.companion().getCompanionLabelFontPreferences());
    EXPECT_EQ(s.companionValueFont, db.companion().getCompanionValueFontPreferences());
    EXPECT_EQ(stored.companionFontsDate, db.companion().getCompanionFontPreferencesDate());
    EXPECT_EQ(stored.companionBackgroundImage.image(), db.companion().getCompanionBackground());
    EXPECT_EQ(s.companionBackgroundSource, db.companion().getCompanionBackgroundSource());
    EXPECT_EQ(stored.companionBackgroundDate, db.companion().getCompanionBackgroundDate());
}

// read must neither add the missing layout columns nor create the icon table.
TEST_F(StoreTest, readingTheDisplaySettingsChangesNothingInTheFile)
{
    openNew();
    exec(bundle, "DROP TABLE layout_info");
    exec(bundle, "CREATE TABLE layout_info (bkg_img, date)");
    exec(bundle, "INSERT INTO layout_info VALUES (0, 4000)");
    DisplaySettingsStore::read(bundle);
    // Only the two columns created above remain.
    EXPECT_EQ(columns(bundle, "layout_info"), QStringList({"bkg_img", "date"}));
    EXPECT_EQ(query(bundle, "SELECT count(*) FROM sqlite_master WHERE name = 'icon'").toLongLong(),
              0);
}

// Names each instance after its state, so each name must be a valid test name.
INSTANTIATE_TEST_SUITE_P(FileStates, DisplaySettingsRead, ::testing::ValuesIn(kFileStates),
                         [](const ::testing::TestParamInfo<FileState>& info) {
                             return std::string(info.param.name);
                         });
