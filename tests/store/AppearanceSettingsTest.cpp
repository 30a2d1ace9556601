/*
 * Tests the appearance store of a card database. It covers the card and background settings kept
 * in the `layout_info` table, the sorting parameters, and the companion-device font and background
 * preferences. Each test starts from a freshly opened bundle, with the clock pinned to `kNow` so
 * every stamp a setter writes can be compared exactly. Tests damage the file on purpose, through
 * raw SQL or by deleting the bundle, and then check what getters and setters answer. Background
 * announcements are collected by `BackgroundListener` and only arrive once `processEvents` runs
 * the event loop.
 */
#include "NotificationNames.h"
#include "StoreFixture.h"

#include "Clock.h"
#include "ColorText.h"
#include "NotificationCenter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>

using namespace storetest;

namespace {

// The quarter second checks that stamps keep their fraction: 1700000000.25 s must read back as
// 1700000000250 ms.
constexpr double kNow = 1700000000.25;

// What every getter of the card and background answers.
struct Look {
    std::optional<FontValue> labelFont, textFont;
    QString labelColor, textColor, labelShadowColor, textShadowColor, backgroundColor;
    bool labelShadow, textShadow, fieldEdges, createEditDateDisplay;
    qint64 backgroundMode;
    bool hasPicture, hasLayoutDate, hasBackgroundDate;
};

// Each getter is called on its own, so outside a `LayoutReads` scope every field comes from a
// separate read of the file.
Look lookOf(const DBManager& db)
{
    return Look{db.appearance().getLabelFont(),
                db.appearance().getTextFont(),
                ColorText::fromColor(db.appearance().getLabelColor()),
                ColorText::fromColor(db.appearance().getTextColor()),
                ColorText::fromColor(db.appearance().getLabelShadowColor()),
                ColorText::fromColor(db.appearance().getTextShadowColor()),
                ColorText::fromColor(db.appearance().getBackgroundColor()),
                db.appearance().getLabelShadow(),
                db.appearance().getTextShadow(),
                db.appearance().getFieldEdges(),
                db.appearance().getCreateEditDateDisplay(),
                db.appearance().getBackgroundMode(),
                !db.appearance().getBackgroundImage().isNull(),
                db.appearance().getLayoutDate().isValid(),
                db.appearance().getBackgroundDate().isValid()};
}

// Compares field by field rather than whole values, so a failure names both the field and the
// setup that produced it.
void expectLook(const Look& actual, const Look& expected, const std::string& setup)
{
    EXPECT_EQ(actual.labelFont, expected.labelFont) << setup;
    EXPECT_EQ(actual.textFont, expected.textFont) << setup;
    EXPECT_EQ(actual.labelColor, expected.labelColor) << setup;
    EXPECT_EQ(actual.textColor, expected.textColor) << setup;
    EXPECT_EQ(actual.labelShadowColor, expected.labelShadowColor) << setup;
    EXPECT_EQ(actual.textShadowColor, expected.textShadowColor) << setup;
    EXPECT_EQ(actual.backgroundColor, expected.backgroundColor) << setup;
    EXPECT_EQ(actual.labelShadow, expected.labelShadow) << setup;
    EXPECT_EQ(actual.textShadow, expected.textShadow) << setup;
    EXPECT_EQ(actual.fieldEdges, expected.fieldEdges) << setup;
    EXPECT_EQ(actual.createEditDateDisplay, expected.createEditDateDisplay) << setup;
    EXPECT_EQ(actual.backgroundMode, expected.backgroundMode) << setup;
    EXPECT_EQ(actual.hasPicture, expected.hasPicture) << setup;
    EXPECT_EQ(actual.hasLayoutDate, expected.hasLayoutDate) << setup;
    EXPECT_EQ(actual.hasBackgroundDate, expected.hasBackgroundDate) << setup;
}

class AppearanceTest : public StoreTest {
protected:
    void SetUp() override
    {
        // `openNew` after the base setup gives every test its own new bundle in `db` and `bundle`.
        // The clock override set next makes every stamp written in the test body equal `kNow`.
        StoreTest::SetUp();
        openNew();
        Clock::setOverride([] { return kNow; });
    }
    // Clears the override so the pinned clock does not leak into later tests.
    void TearDown() override { Clock::setOverride(nullptr); }
};

// Collects the background announcements of one store.
struct BackgroundListener {
    // Passing `&db` as the sender filters out announcements from any other store. The callback
    // captures `this`, so the listener must stay where it was constructed while registered.
    explicit BackgroundListener(const DBManager& db)
    {
        token = NotificationCenter::defaultCenter().addObserver(
            NotificationName::DBBackgroundChanged, &db,
            [this](const Notification& n) { received.append(n.userInfo); });
    }
    // Removing the observer on destruction keeps the callback from writing into a dead listener.
    ~BackgroundListener() { NotificationCenter::defaultCenter().removeObserver(token); }
    int token = 0;
    QList<QVariantMap> received;
};

} // namespace

TEST_F(AppearanceTest, gettersFallBackByWhatTheFileHolds)
{
    // A fresh row holds only bkg_length: NULL flags read as off, colours and fonts default.
    const Look freshRow{std::nullopt,  std::nullopt, "102,102,102", "0,0,0", "0,0,0", "0,0,0",
                        "195,216,231", false,        false,         false,   false,   0,
                        false,         false,        false};
    // Without a row (or a file) every getter answers its own default.
    const Look defaults{std::nullopt,  std::nullopt, "102,102,102", "0,0,0", "0,0,0", "0,0,0",
                        "195,216,231", false,        false,         true,    true,    0,
                        false,         false,        false};
    struct Case {
        const char* setup;
        std::function<void()> prepare;
        Look expected;
    };
    // The "table missing" case expects `freshRow`, not `defaults`, because the getter recreates
    // the table together with its row, as checked at the end of this test.
    const Case cases[] = {
        {"fresh row", [] {}, freshRow},
        {"table missing", [this] { exec(bundle, "DROP TABLE layout_info"); }, freshRow},
        {"row missing", [this] { exec(bundle, "DELETE FROM layout_info"); }, defaults},
        {"file cannot be opened", [this] { ASSERT_TRUE(QDir(bundle).removeRecursively()); },
         defaults},
    };
    for (const Case& c : cases) {
        // Each case opens its own bundle named after its setup, so damage done by one case cannot
        // reach the next.
        openNew(QStringLiteral("%1.cardexo").arg(QString::fromLatin1(c.setup)));
        c.prepare();
        {
            // Every case is read twice, once through a shared connection held by `LayoutReads` and
            // once without it, so both read paths must fall back the same way.
            const AppearanceStore::LayoutReads reads(db.appearance());
            expectLook(lookOf(db), c.expected, std::string(c.setup) + ", through one connection");
        }
        expectLook(lookOf(db), c.expected, c.setup);
    }
    // The table is made again, with its row, by the first getter that needs it.
    openNew(QStringLiteral("again.cardexo"));
    // Dropping the table and calling one getter must leave exactly one row, not zero and not a
    // duplicate.
    exec(bundle, "DROP TABLE layout_info");
    db.appearance().getLabelShadow();
    EXPECT_EQ(query(bundle, "SELECT count(*) FROM layout_info").toLongLong(), 1);
}

TEST_F(AppearanceTest, everySettingRoundTripsWithItsStamp)
{
    ASSERT_TRUE(db.appearance().setLabelFont(FontValue{"Georgia", 15.7}));
    // A size of 60 is stored as given but reads back clamped to 40, as the expected look shows.
    ASSERT_TRUE(db.appearance().setTextFont(FontValue{"NoSuchFamilyAnywhere", 60}));
    ASSERT_TRUE(db.appearance().setLabelColor(QColor(10, 20, 30)));
    ASSERT_TRUE(db.appearance().setTextColor(QColor(40, 50, 60)));
    ASSERT_TRUE(db.appearance().setLabelShadow(true));
    ASSERT_TRUE(db.appearance().setLabelShadowColor(QColor(1, 2, 3)));
    ASSERT_TRUE(db.appearance().setTextShadow(true));
    ASSERT_TRUE(db.appearance().setTextShadowColor(QColor(4, 5, 6)));
    ASSERT_TRUE(db.appearance().setFieldEdges(true));
    ASSERT_TRUE(db.appearance().setCreateEditDateDisplay(true));
    // Checked before any background setter runs, so it shows that card settings leave `bkg_date`
    // empty.
    EXPECT_FALSE(db.appearance().getBackgroundDate().isValid()); // card settings stamp only `date`
    ASSERT_TRUE(db.appearance().setBackgroundMode(1));
    ASSERT_TRUE(db.appearance().setBackgroundColor(AppearanceStore::defaultBackgroundColor()));
    ASSERT_TRUE(db.appearance().setBackgroundImage(testPicture()));

    // The label font size 15.7 reads back as 15 because the stored text truncates the size.
    const Look expected{FontValue{"Georgia", 15},
                        FontValue{"NoSuchFamilyAnywhere", 40},
                        "10,20,30",
                        "40,50,60",
                        "1,2,3",
                        "4,5,6",
                        "195,216,231",
                        true,
                        true,
                        true,
                        true,
                        1,
                        true,
                        true,
                        true};
    expectLook(lookOf(db), expected, "after setting");
    EXPECT_EQ(query(bundle, "SELECT label_font FROM layout_info").toString(), "Georgia,15");
    EXPECT_EQ(query(bundle, "SELECT background_color FROM layout_info").toString(), "195,216,231");
    // Both stamps equal `kNow` to the fraction because the clock is pinned.
    EXPECT_EQ(query(bundle, "SELECT date FROM layout_info").toDouble(), 1700000000.25);
    EXPECT_EQ(query(bundle, "SELECT bkg_date FROM layout_info").toDouble(), 1700000000.25);
    EXPECT_EQ(db.appearance().getLayoutDate().toMSecsSinceEpoch(), 1700000000250);
    // `bkg_length` must track the byte length of the stored blob.
    EXPECT_EQ(query(bundle, "SELECT bkg_length FROM layout_info").toLongLong(),
              query(bundle, "SELECT length(bkg_img) FROM layout_info").toLongLong());
    EXPECT_EQ(db.appearance().getBackgroundImage().size(), testPicture().size());

    // Clearing a font writes SQL NULL, not empty text, and the getter then answers nullopt.
    ASSERT_TRUE(db.appearance().setLabelFont(std::nullopt));
    EXPECT_EQ(queryType(bundle, "SELECT label_font FROM layout_info"), "null");
    EXPECT_FALSE(db.appearance().getLabelFont().has_value());
    // Clearing the picture leaves `bkg_length` at 0 and a null image from the getter.
    ASSERT_TRUE(db.appearance().setBackgroundImage(QImage()));
    EXPECT_EQ(query(bundle, "SELECT bkg_img FROM layout_info").toLongLong(), 0);
    EXPECT_EQ(query(bundle, "SELECT bkg_length FROM layout_info").toLongLong(), 0);
    EXPECT_TRUE(db.appearance().getBackgroundImage().isNull());
}

TEST_F(AppearanceTest, gettersInsideLayoutReadsShareOneConnectionAndSeeNewSettings)
{
    ASSERT_TRUE(db.appearance().setLabelColor(QColor(10, 20, 30)));
    const QString file = QDir(bundle).filePath(QStringLiteral("database.db"));
    const QString away = file + QStringLiteral(".away");
    {
        const AppearanceStore::LayoutReads reads(db.appearance());
        // `LayoutReads` scopes may nest: the inner one must not close the connection the outer one
        // still holds.
        const AppearanceStore::LayoutReads inner(db.appearance());
        EXPECT_EQ(db.appearance().getLabelColor(), QColor(10, 20, 30));
        // Written through its own connection, read through the held one.
        ASSERT_TRUE(db.appearance().setTextColor(QColor(40, 50, 60)));
        EXPECT_EQ(db.appearance().getTextColor(), QColor(40, 50, 60));
        // The file is not opened again: with its name gone the held connection still reads.
        ASSERT_TRUE(QFile::rename(file, away));
        EXPECT_EQ(db.appearance().getLabelColor(), QColor(10, 20, 30));
        EXPECT_EQ(db.appearance().getTextColor(), QColor(40, 50, 60));
    }
    // Once both scopes end, the getter looks for the file by name, finds none, and falls back to
    // the default colour.
    EXPECT_EQ(db.appearance().getLabelColor(), AppearanceStore::defaultLabelColor());
    // Renaming the file back shows the stored value was kept all along.
    ASSERT_TRUE(QFile::rename(away, file));
    EXPECT_EQ(db.appearance().getLabelColor(), QColor(10, 20, 30));
}

TEST_F(AppearanceTest, fontNamesAreBoundAndKeptWhenNotInstalled)
{
    // The name is stored verbatim, quotes and SQL included, and the table survives. This shows the
    // value is bound as a parameter rather than spliced into the statement.
    const FontValue quoted{"O'Brien's Sans'); DROP TABLE layout_info; --", 12};
    ASSERT_TRUE(db.appearance().setTextFont(quoted));
    EXPECT_EQ(query(bundle, "SELECT text_font FROM layout_info").toString(),
              "O'Brien's Sans'); DROP TABLE layout_info; --,12");
    EXPECT_EQ(db.appearance().getTextFont(), quoted);
    // No installed family matches the name, yet the stored value keeps it.
    EXPECT_FALSE(db.appearance().getTextFont()->installedFont().has_value());

    // Copying the look to another database keeps the name even though it cannot be drawn here.
    DBManager other;
    // A second store in the same temporary directory receives the font through its setter and must
    // keep the name it cannot draw.
    ASSERT_TRUE(other.openDB(makeBundle(dir->path(), "Other.cardexo")));
    ASSERT_TRUE(other.appearance().setTextFont(db.appearance().getTextFont()));
    EXPECT_EQ(other.appearance().getTextFont(), quoted);
}

TEST_F(AppearanceTest, aMissingColumnIsAddedAndReadsAsNull)
{
    exec(bundle, "DROP TABLE layout_info");
    // The rebuilt table has only two untyped columns, so every other column the store uses is
    // absent.
    exec(bundle, "CREATE TABLE layout_info ('label_font', 'bkg_length')");
    exec(bundle, "INSERT INTO layout_info (bkg_length) values (0)");
    // Each getter adds the column it needs and reads it as NULL: the flag is off, the mode is 0,
    // the colour is the default and the font is nullopt.
    EXPECT_FALSE(db.appearance().getFieldEdges());
    EXPECT_EQ(db.appearance().getBackgroundMode(), 0);
    EXPECT_EQ(ColorText::fromColor(db.appearance().getLabelColor()), "102,102,102");
    EXPECT_FALSE(db.appearance().getTextFont().has_value());
    EXPECT_TRUE(columns(bundle, "layout_info").contains("field_edges"));
    EXPECT_TRUE(columns(bundle, "layout_info").contains("text_font"));
    ASSERT_TRUE(db.appearance().setFieldEdges(true));
    // The setter adds the `date` column it stamps.
    EXPECT_TRUE(columns(bundle, "layout_info").contains("date"));
    EXPECT_TRUE(db.appearance().getFieldEdges());
}

TEST_F(AppearanceTest, settersAnswerFalseWhenNothingWasStored)
{
    // With the row deleted, setters report false rather than inserting a new row.
    exec(bundle, "DELETE FROM layout_info");
    EXPECT_FALSE(db.appearance().setLabelShadow(true));
    EXPECT_FALSE(db.appearance().setBackgroundColor(Qt::red));
    // With the bundle gone, setters for both card and background settings also report false.
    ASSERT_TRUE(QDir(bundle).removeRecursively());
    EXPECT_FALSE(db.appearance().setTextColor(Qt::red));
    EXPECT_FALSE(db.appearance().setBackgroundMode(2));
}

TEST_F(AppearanceTest, backgroundChangesAreQueuedCoalescedAndDeliveredWhenIdle)
{
    BackgroundListener listener(db);
    // Two background writes in the same event-loop turn must produce a single delivery for this
    // store, carrying the latest values.
    ASSERT_TRUE(db.appearance().setBackgroundMode(1));
    ASSERT_TRUE(db.appearance().setBackgroundColor(QColor(1, 2, 3)));
    ASSERT_TRUE(db.appearance().setLabelShadow(true)); // not a background setting: nothing queued
    EXPECT_TRUE(listener.received.isEmpty());          // nothing before the event loop runs
    QCoreApplication::processEvents();
    ASSERT_EQ(listener.received.size(), 1); // one delivery for the store
    // The delivered colour is the one from the second setter.
    EXPECT_EQ(listener.received.first().value("DBBackgroundColor").value<QColor>(),
              QColor(1, 2, 3));
    // The bundle name travels along: the store object may be gone when this arrives.
    EXPECT_EQ(listener.received.first().value("DBName").toString(), "Test.cardexo");

    // A later write in a new event-loop turn queues a second, separate delivery.
    ASSERT_TRUE(db.appearance().setBackgroundImage(testPicture()));
    QCoreApplication::processEvents();
    ASSERT_EQ(listener.received.size(), 2);
    EXPECT_FALSE(listener.received.last().value("DBImage").value<QImage>().isNull());

    // A failed write announces nothing.
    exec(bundle, "DELETE FROM layout_info");
    // The row is gone, so the write fails and no further delivery may follow.
    EXPECT_FALSE(db.appearance().setBackgroundMode(2));
    QCoreApplication::processEvents();
    EXPECT_EQ(listener.received.size(), 2);
}

TEST_F(AppearanceTest, aPathWithoutPictureClearsTheBackground)
{
    BackgroundListener listener(db);
    ASSERT_TRUE(db.appearance().setBackgroundImage(testPicture()));
    const QString notPicture = dir->filePath("notes.txt");
    QFile file(notPicture);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("no picture here");
    file.close();

    // A file that holds no picture still counts as a successful write, and it clears the stored
    // background.
    ASSERT_TRUE(db.appearance().setBackgroundImageWithPath(notPicture));
    EXPECT_TRUE(db.appearance().getBackgroundImage().isNull());
    QCoreApplication::processEvents();
    ASSERT_EQ(listener.received.size(), 1);
    // The announcement carries the `DBImage` key with an invalid value, meaning "no picture",
    // instead of omitting the key.
    EXPECT_TRUE(listener.received.last().contains("DBImage"));
    EXPECT_FALSE(listener.received.last().value("DBImage").isValid());

    const QString picture = dir->filePath("picture.png");
    ASSERT_TRUE(testPicture(8, 4).save(picture));
    ASSERT_TRUE(db.appearance().setBackgroundImageWithPath(picture));
    EXPECT_EQ(db.appearance().getBackgroundImage().size(), QSize(8, 4));
    // An empty path also succeeds and clears the picture.
    ASSERT_TRUE(db.appearance().setBackgroundImageWithPath(QString()));
    EXPECT_TRUE(db.appearance().getBackgroundImage().isNull());
}

TEST_F(AppearanceTest, sortingParametersFollowTheStructure)
{
    const qint64 name = addField("Name", FieldType::SmallText);
    const qint64 gone = addField("Gone", FieldType::Number);
    // The first read, with nothing stored, answers field 1 in order 0 and writes that default as
    // one row.
    EXPECT_EQ(db.appearance().sortingParameters(), (SortingParameters{1, 0}));
    EXPECT_EQ(query(bundle, "SELECT count(*) FROM mac_sorting_parameters").toLongLong(), 1);

    struct Case {
        SortingParameters stored;
        SortingParameters read;
    };
    // Each pair is what is written and then what is read back. Ids of existing fields, and the
    // special ids -1 and -2, are kept as written. The deleted field's id falls back to 1 but keeps
    // order 1. The pairs 999/2 and -3/-1 fall back entirely to 1/0.
    const Case cases[] = {
        {{name, 1}, {name, 1}}, {{-1, 0}, {-1, 0}}, {{-2, 1}, {-2, 1}},
        {{gone, 1}, {1, 1}},    {{999, 2}, {1, 0}}, {{-3, -1}, {1, 0}},
    };
    // The field is deleted before the loop, so the `gone` case is read after its field no longer
    // exists.
    ASSERT_TRUE(db.structure().deletedbFieldAtIndex(gone));
    for (const Case& c : cases) {
        ASSERT_TRUE(db.appearance().setSortingParameters(c.stored));
        EXPECT_EQ(db.appearance().sortingParameters(), c.read)
            << c.stored.fieldId << "/" << c.stored.order;
    }

    // Emptying the table makes the getter answer the default and write it back with `field_id` 1.
    exec(bundle, "DELETE FROM mac_sorting_parameters");
    EXPECT_EQ(db.appearance().sortingParameters(), (SortingParameters{1, 0}));
    EXPECT_EQ(query(bundle, "SELECT field_id FROM mac_sorting_parameters").toLongLong(), 1);
    exec(bundle, "DROP TABLE mac_sorting_parameters");
    // The setter does not recreate a dropped table; it answers false and adds no columns.
    EXPECT_FALSE(db.appearance().setSortingParameters({name, 1})); // does not create the table
    EXPECT_FALSE(columns(bundle, "mac_sorting_parameters").contains("field_id"));
}

TEST_F(AppearanceTest, companionPreferencesStartFromDefaultsWithoutTables)
{
    // Without companion tables the getters answer defaults, and the empty column lists show that
    // reading creates neither table.
    EXPECT_EQ(db.companion().getCompanionLabelFontPreferences(), FontPreference{});
    EXPECT_EQ(db.companion().getCompanionValueFontPreferences(), FontPreference{});
    EXPECT_EQ(db.companion().getCompanionBackgroundSource(), 0);
    EXPECT_TRUE(db.companion().getCompanionBackground().isNull());
    EXPECT_FALSE(db.companion().getCompanionBackgroundDate().isValid());
    EXPECT_FALSE(db.companion().getCompanionFontPreferencesDate().isValid());
    EXPECT_TRUE(columns(bundle, "iphone_font_preferences").isEmpty());
    EXPECT_TRUE(columns(bundle, "iphone_background").isEmpty());

    // Setting only the value font creates the table and stamps it, while the label font still
    // reads as the default.
    ASSERT_TRUE(db.companion().setCompanionValueFontPreferences({"Georgia", 18}));
    EXPECT_EQ(db.companion().getCompanionValueFontPreferences(), (FontPreference{"Georgia", 18}));
    EXPECT_EQ(db.companion().getCompanionLabelFontPreferences(), FontPreference{});
    EXPECT_EQ(db.companion().getCompanionFontPreferencesDate().toMSecsSinceEpoch(), 1700000000250);
    // The size column must hold an integer, not text.
    EXPECT_EQ(queryType(bundle, "SELECT value_font_size FROM iphone_font_preferences"), "integer");

    // Values from the other device are bound, whatever they hold.
    const FontPreference quoted{"Gill's Sans', 9, 'x", 11};
    ASSERT_TRUE(db.companion().setCompanionLabelFontPreferences(quoted));
    EXPECT_EQ(db.companion().getCompanionLabelFontPreferences(), quoted);
    EXPECT_EQ(db.companion().getCompanionValueFontPreferences(), (FontPreference{"Georgia", 18}));

    struct Case {
        const char* name;
        int size;
        FontPreference read;
    };
    // An empty name reads as Helvetica at the stored size; a size of 0 or below reads as 14 with
    // the stored name.
    const Case cases[] = {
        {"", 12, {"Helvetica", 12}}, {"Futura", 0, {"Futura", 14}}, {"Futura", -3, {"Futura", 14}}};
    for (const Case& c : cases) {
        exec(bundle, QStringLiteral("UPDATE iphone_font_preferences SET label_font_name = '%1', "
                                    "label_font_size = %2")
                         .arg(QString::fromLatin1(c.name))
                         .arg(c.size));
        EXPECT_EQ(db.companion().getCompanionLabelFontPreferences(), c.read)
            << c.name << " " << c.size;
    }
}

TEST_F(AppearanceTest, companionBackgroundKeepsPictureAndSource)
{
    // Setting only the source stamps the background date while the picture stays null.
    ASSERT_TRUE(db.companion().setCompanionBackgroundSource(3));
    EXPECT_EQ(db.companion().getCompanionBackgroundSource(), 3);
    EXPECT_TRUE(db.companion().getCompanionBackground().isNull());
    EXPECT_EQ(db.companion().getCompanionBackgroundDate().toMSecsSinceEpoch(), 1700000000250);

    ASSERT_TRUE(db.companion().setCompanionBackgroundImage(testPicture(5, 7)));
    EXPECT_EQ(db.companion().getCompanionBackground().size(), QSize(5, 7));
    EXPECT_EQ(query(bundle, "SELECT length FROM iphone_background").toLongLong(),
              query(bundle, "SELECT length(img) FROM iphone_background").toLongLong());
    // Clearing the picture keeps the source that was set earlier.
    ASSERT_TRUE(db.companion().setCompanionBackgroundImage(QImage()));
    EXPECT_TRUE(db.companion().getCompanionBackground().isNull());
    EXPECT_EQ(db.companion().getCompanionBackgroundSource(), 3);

    // With the bundle gone, companion setters answer false and the source getter falls back to 0.
    ASSERT_TRUE(QDir(bundle).removeRecursively());
    EXPECT_FALSE(db.companion().setCompanionBackgroundSource(1));
    EXPECT_FALSE(db.companion().setCompanionLabelFontPreferences({"Georgia", 18}));
    EXPECT_EQ(db.companion().getCompanionBackgroundSource(), 0);
}
