#include "DisplaySettings.h"

#include "Clock.h"
#include "ColorText.h"
#include "DBManager.h"
#include "Pictures.h"
#include "RowAccess.h"

#include <cmath>

namespace DisplaySettingsStore {

namespace {

double secondsOf(const QDateTime& date)
{
    return date.isValid() ? double(date.toMSecsSinceEpoch()) / 1000.0 : 0.0;
}

// A size as the single setter stores it: a whole number when it is one.
QVariant storedSize(double size)
{
    if (std::isfinite(size) && size == std::trunc(size) && std::abs(size) < 9.2e18)
        return qint64(size);
    return size;
}

SqlValue colorValue(const QColor& color)
{
    return SqlValue::bound(ColorText::fromColor(color));
}

SqlValue fontValue(const std::optional<FontValue>& font)
{
    return SqlValue::bound(font ? QVariant(font->storedText()) : QVariant());
}

bool ensureTable(const QString& table, bool (*create)(SqlConnection&), SqlConnection& db)
{
    const std::optional<QStringList> tables = SQLiteHelper::tablesInDatabase(db);
    return tables && (tables->contains(table) || create(db));
}

bool updateFirstRow(const QString& table, const SqlAssignments& assignments, SqlConnection& db)
{
    return RowAccess::updateExisting(table, assignments, RowAccess::firstRow(), db);
}

// Quoted as the layout setters quote them: some column names are SQL words.
SqlAssignments quotedColumns(const SqlAssignments& assignments)
{
    SqlAssignments quoted;
    for (const auto& [column, value] : assignments)
        quoted.append({SQLiteHelper::quotedName(column), value});
    return quoted;
}

} // namespace

bool addMissingColumns(const QString& table, const QStringList& columns, SqlConnection& db)
{
    const std::optional<QStringList> existing = SQLiteHelper::columnsOfTable(table, db);
    if (!existing)
        return false;
    for (const QString& column : columns) {
        if (!existing->contains(column) &&
            !SQLiteHelper::executeSql(
                QStringLiteral("ALTER TABLE %1 ADD COLUMN '%2'").arg(table, column), db))
            return false;
    }
    return true;
}

bool checkIconTable(SqlConnection& db)
{
    return ensureTable(
        QStringLiteral("icon"),
        [](SqlConnection& c) {
            return SQLiteHelper::executeSql(
                       QStringLiteral("CREATE TABLE icon ('img', 'length', 'date')"), c) &&
                   SQLiteHelper::executeSql(QStringLiteral("INSERT INTO icon (length) values (0)"),
                                            c);
        },
        db);
}

std::optional<SqlAssignments> pictureAssignments(const QImage& image, const QString& column,
                                                 const QString& lengthColumn)
{
    if (image.isNull())
        return SqlAssignments{{column, SqlValue::integer(0)}, {lengthColumn, SqlValue::integer(0)}};
    const QByteArray bytes = Pictures::encodeTiff(image);
    if (bytes.isEmpty())
        return std::nullopt;
    return SqlAssignments{{column, SqlValue::bound(bytes)},
                          {lengthColumn, SqlValue::integer(bytes.size())}};
}

bool write(const QString& bundlePath, const DisplaySettings& s)
{
    const SqlValue now = SqlValue::real(Clock::now());
    const QString img = QStringLiteral("img");
    const QString length = QStringLiteral("length");
    const QString date = QStringLiteral("date");

    std::optional<SqlAssignments> icon = pictureAssignments(s.icon, img, length);
    std::optional<SqlAssignments> layout = pictureAssignments(
        s.backgroundImage, QStringLiteral("bkg_img"), QStringLiteral("bkg_length"));
    std::optional<SqlAssignments> deviceBackground =
        pictureAssignments(s.companionBackgroundImage, img, length);
    if (!icon || !layout || !deviceBackground)
        return false;
    icon->append({date, now});
    layout->append({
        {QStringLiteral("background_mode"), SqlValue::bound(s.backgroundMode)},
        {QStringLiteral("background_color"), colorValue(s.backgroundColor)},
        {QStringLiteral("bkg_date"), now},
        {QStringLiteral("label_font"), fontValue(s.labelFont)},
        {QStringLiteral("label_color"), colorValue(s.labelColor)},
        {QStringLiteral("text_font"), fontValue(s.textFont)},
        {QStringLiteral("text_color"), colorValue(s.textColor)},
        {QStringLiteral("label_shadow"), SqlValue::bound(qint64(s.labelShadow ? 1 : 0))},
        {QStringLiteral("label_shadow_color"), colorValue(s.labelShadowColor)},
        {QStringLiteral("text_shadow"), SqlValue::bound(qint64(s.textShadow ? 1 : 0))},
        {QStringLiteral("text_shadow_color"), colorValue(s.textShadowColor)},
        {QStringLiteral("create_edit_date_display"),
         SqlValue::bound(qint64(s.createEditDateDisplay ? 1 : 0))},
        {date, now},
    });
    deviceBackground->append(
        {{QStringLiteral("source"), SqlValue::bound(s.companionBackgroundSource)}, {date, now}});
    // Name and size come from the other device: bound, never spliced into the statement.
    const SqlAssignments fonts{
        {QStringLiteral("label_font_name"), SqlValue::bound(s.companionLabelFont.name)},
        {QStringLiteral("label_font_size"), SqlValue::bound(storedSize(s.companionLabelFont.size))},
        {QStringLiteral("value_font_name"), SqlValue::bound(s.companionValueFont.name)},
        {QStringLiteral("value_font_size"), SqlValue::bound(storedSize(s.companionValueFont.size))},
        {date, now}};
    QStringList layoutColumns;
    for (const auto& assignment : *layout)
        layoutColumns.append(assignment.first);

    SqlConnection db = SQLiteHelper::beginTransactionForDbAtPath(bundlePath);
    // A failed step leaves the transaction uncommitted: closing the connection rolls it back.
    const bool written =
        db &&
        SQLiteHelper::updateRecordsInTable(
            QStringLiteral("general_info"),
            SqlAssignments{{QStringLiteral("creation"), SqlValue::real(secondsOf(s.creation))},
                           {QStringLiteral("edit"), SqlValue::real(secondsOf(s.edit))}},
            RowAccess::firstRow(), db) &&
        checkIconTable(db) && updateFirstRow(QStringLiteral("icon"), *icon, db) &&
        DBManager::checkAndCreateBackgroundDate(db) &&
        addMissingColumns(QStringLiteral("layout_info"), layoutColumns, db) &&
        updateFirstRow(QStringLiteral("layout_info"), quotedColumns(*layout), db) &&
        ensureTable(QStringLiteral("iphone_font_preferences"),
                    &DBManager::createCompanionFontPreferencesTable, db) &&
        updateFirstRow(QStringLiteral("iphone_font_preferences"), fonts, db) &&
        ensureTable(QStringLiteral("iphone_background"), &DBManager::createCompanionBackgroundTable,
                    db) &&
        updateFirstRow(QStringLiteral("iphone_background"), *deviceBackground, db) &&
        SQLiteHelper::commitTransactionForDatabase(db);
    if (!written)
        return false;
    db.close();
    return true;
}

} // namespace DisplaySettingsStore
