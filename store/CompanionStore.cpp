// The fonts and background the companion device shows a database with. This program only keeps
// and copies them: two one-row tables, each with the time of its last change. Getters never
// create a table; setters create a missing one with its row first.
#include "CompanionStore.h"

#include "Clock.h"
#include "DisplaySettings.h"
#include "Pictures.h"
#include "RowAccess.h"
#include "SQLiteHelper.h"
#include "StoreCore.h"

#include <cmath>

namespace {

// openWithCompanionTable compares a name against this one to pick the creator to call; any other
// name gets the background table.
const QString kFontTable = QStringLiteral("iphone_font_preferences");
const QString kBackgroundTable = QStringLiteral("iphone_background");

// A size as the setter stores it: a whole number when it is one.
QVariant storedSize(double size)
{
    // Example: 14.0 is stored as the integer 14 and 14.5 as a real. The range bound keeps the cast
    // defined, and NaN or infinity stay doubles.
    if (std::isfinite(size) && size == std::trunc(size) && std::abs(size) < 9.2e18)
        return qint64(size);
    return size;
}

// Whether `table` exists, asked without a statement that would close the connection when the
// table is missing.
std::optional<bool> hasTable(const QString& table, SqlConnection& db)
{
    // An empty optional means the table list itself could not be read; callers treat that as a
    // failure, not as a missing table.
    const std::optional<QStringList> tables = SQLiteHelper::tablesInDatabase(db);
    if (!tables)
        return std::nullopt;
    return tables->contains(table);
}

bool updateFirstRow(const QString& table, const SqlAssignments& assignments, SqlConnection& db)
{
    // Only the row chosen by RowAccess::firstRow() is updated. Both creators insert exactly one
    // row, so a table made here has a row to change.
    return RowAccess::updateExisting(table, assignments, RowAccess::firstRow(), db);
}

} // namespace

CompanionStore::CompanionStore(const StoreCore& core) : core_(core) {}

bool CompanionStore::createCompanionFontPreferencesTable(SqlConnection& db)
{
    // The columns are declared without types. The single row starts as Helvetica 14 for both fonts
    // and has no date until a setter writes one.
    return SQLiteHelper::executeSql(
               QStringLiteral("CREATE TABLE iphone_font_preferences('value_font_name', "
                              "'value_font_size', 'label_font_name', 'label_font_size', 'date')"),
               db) &&
           SQLiteHelper::executeSql(
               QStringLiteral("INSERT INTO iphone_font_preferences(value_font_name, "
                              "value_font_size, label_font_name, label_font_size) "
                              "VALUES('Helvetica', 14, 'Helvetica', 14)"),
               db);
}

bool CompanionStore::createCompanionBackgroundTable(SqlConnection& db)
{
    // The single row starts with source 0 and no picture, length or date.
    return SQLiteHelper::executeSql(
               QStringLiteral("CREATE TABLE iphone_background('img', 'length', 'date', 'source')"),
               db) &&
           SQLiteHelper::executeSql(
               QStringLiteral("INSERT INTO iphone_background(source) VALUES(0)"), db);
}

SqlConnection CompanionStore::openWithCompanionTable(const QString& table) const
{
    // Opens a connection of its own. A failed open, a failed table listing or a failed creation
    // each give an empty connection, which setters check before writing.
    SqlConnection db = SQLiteHelper::openDbAtPath(core_.dbPath());
    if (!db)
        return {};
    const std::optional<bool> exists = hasTable(table, db);
    if (!exists)
        return {};
    if (!*exists) {
        // Any table other than the font table is created as the background table.
        const bool created = table == kFontTable ? createCompanionFontPreferencesTable(db)
                                                 : createCompanionBackgroundTable(db);
        if (!created)
            return {};
    }
    return db;
}

// Getters never create a table: without one the statement fails and the defaults stand.
template <typename Read>
void CompanionStore::readFirstCompanionRow(const QString& sql, Read read) const
{
    // Each getter opens its own short-lived connection; when that fails, the caller's defaults are
    // returned unchanged.
    SqlConnection db = SQLiteHelper::openDbAtPath(core_.dbPath());
    if (db)
        RowAccess::readFirstRow(sql, db, read);
}

// --- Fonts -----------------------------------------------------------------------------------

FontPreference CompanionStore::companionFontPreference(const QString& prefix) const
{
    // Starts from FontPreference's defaults. An empty name, or a size of zero or less in the row,
    // leaves the default in place.
    FontPreference preference;
    // The prefix is spliced into the column names; in this file it only comes from the two fixed
    // callers, "label" and "value".
    readFirstCompanionRow(
        QStringLiteral("SELECT %1_font_name, %1_font_size FROM iphone_font_preferences "
                       "WHERE rowid = 1")
            .arg(prefix),
        [&preference](const SqlStatement& statement) {
            const QString name = SQLiteHelper::stringFromColumn(0, statement);
            if (!name.isEmpty())
                preference.name = name;
            const int size = SQLiteHelper::integerFromColumn(1, statement);
            if (size > 0)
                preference.size = size;
        });
    return preference;
}

bool CompanionStore::setCompanionFontPreference(const QString& prefix,
                                                const FontPreference& preference)
{
    // A missing table is created with its default row first, so the first set on an older file has
    // a row to change. The update also writes Clock::now() as a real into the date column, so the
    // date moves with each successful set.
    SqlConnection db = openWithCompanionTable(kFontTable);
    if (!db)
        return false;
    // Name and size come from the other device: bound, never spliced into the statement.
    if (!updateFirstRow(
            kFontTable,
            {{prefix + QStringLiteral("_font_name"), SqlValue::bound(preference.name)},
             {prefix + QStringLiteral("_font_size"), SqlValue::bound(storedSize(preference.size))},
             {QStringLiteral("date"), SqlValue::real(Clock::now())}},
            db))
        return false;
    db.close();
    return true;
}

FontPreference CompanionStore::getCompanionLabelFontPreferences() const
{
    return companionFontPreference(QStringLiteral("label"));
}

FontPreference CompanionStore::getCompanionValueFontPreferences() const
{
    return companionFontPreference(QStringLiteral("value"));
}

bool CompanionStore::setCompanionLabelFontPreferences(const FontPreference& preference)
{
    return setCompanionFontPreference(QStringLiteral("label"), preference);
}

bool CompanionStore::setCompanionValueFontPreferences(const FontPreference& preference)
{
    return setCompanionFontPreference(QStringLiteral("value"), preference);
}

QDateTime CompanionStore::getCompanionFontPreferencesDate() const
{
    QDateTime date;
    readFirstCompanionRow(
        QStringLiteral("SELECT date FROM iphone_font_preferences WHERE rowid = 1"),
        [&date](const SqlStatement& statement) {
            date = SQLiteHelper::dateFromColumn(0, statement);
        });
    return date;
}

// --- Background ------------------------------------------------------------------------------

bool CompanionStore::setCompanionBackgroundSource(qint64 source)
{
    // Source and date go into the first row together, in a single update.
    SqlConnection db = openWithCompanionTable(kBackgroundTable);
    if (!db || !updateFirstRow(kBackgroundTable,
                               {{QStringLiteral("source"), SqlValue::bound(source)},
                                {QStringLiteral("date"), SqlValue::real(Clock::now())}},
                               db))
        return false;
    db.close();
    return true;
}

bool CompanionStore::setCompanionBackgroundImage(const QImage& image)
{
    // The img and length assignments are built before any connection opens. When no assignments
    // can be made, false comes back and the table is not even created.
    std::optional<SqlAssignments> assignments = DisplaySettingsStore::pictureAssignments(
        image, QStringLiteral("img"), QStringLiteral("length"));
    if (!assignments)
        return false;
    // The change date is written in the same update as the picture.
    assignments->append({QStringLiteral("date"), SqlValue::real(Clock::now())});
    SqlConnection db = openWithCompanionTable(kBackgroundTable);
    if (!db || !updateFirstRow(kBackgroundTable, *assignments, db))
        return false;
    db.close();
    return true;
}

QImage CompanionStore::getCompanionBackground() const
{
    QImage image;
    // This query has no rowid filter and reads the first row returned; a table this class creates
    // holds only one row.
    readFirstCompanionRow(QStringLiteral("SELECT img, length FROM iphone_background"),
                          [&image](const SqlStatement& statement) {
                              image = SQLiteHelper::imageFromColumn(0, statement);
                          });
    return image;
}

qint64 CompanionStore::getCompanionBackgroundSource() const
{
    // Source 0 is the answer both when no row can be read and in a freshly created table.
    qint64 source = 0;
    readFirstCompanionRow(QStringLiteral("SELECT source FROM iphone_background"),
                          [&source](const SqlStatement& statement) {
                              source = SQLiteHelper::integerFromColumn(0, statement);
                          });
    return source;
}

QDateTime CompanionStore::getCompanionBackgroundDate() const
{
    QDateTime date;
    readFirstCompanionRow(QStringLiteral("SELECT date FROM iphone_background WHERE rowid = 1"),
                          [&date](const SqlStatement& statement) {
                              date = SQLiteHelper::dateFromColumn(0, statement);
                          });
    return date;
}
