/*
 * Reads and writes every display setting of a bundle at once: the creation and edit times, the
 * icon, the card layout row, and the companion font and background rows. read() opens the file
 * once, checks which tables and columns exist, and fills a StoredDisplaySettings that starts from
 * the answer each single getter gives when the file cannot be read, so a missing table or column
 * keeps that default. Pictures are kept as raw bytes in StoredPicture and decoded only when
 * image() is asked. write() encodes every picture first and refuses if any encoding fails. It then
 * updates the first row of each table inside one transaction, adding missing tables and layout
 * columns as it goes, and commits only when every step succeeded.
 */
#include "DisplaySettings.h"

#include "Clock.h"
#include "ColorText.h"
#include "DBManager.h"
#include "FontValue.h"
#include "Pictures.h"
#include "RowAccess.h"

#include <algorithm>
#include <cmath>

// Marks the picture as read even for nullopt, so image() then answers a null image instead of the
// unread fallback.
void StoredPicture::setRead(std::optional<QByteArray> bytes)
{
    read_ = true;
    bytes_ = std::move(bytes);
}

// Decodes on every call. A picture never read answers unread_; read() relies on this for the icon,
// which starts as the default icon.
QImage StoredPicture::image() const
{
    if (!read_)
        return unread_;
    return bytes_ ? Pictures::decode(*bytes_) : QImage();
}

namespace DisplaySettingsStore {

namespace {

// Same conversion as the dates store uses: an invalid date gives 0, which reads back as unset.
double secondsOf(const QDateTime& date)
{
    return date.isValid() ? double(date.toMSecsSinceEpoch()) / 1000.0 : 0.0;
}

// A size as the single setter stores it: a whole number when it is one.
QVariant storedSize(double size)
{
    // 12.0 becomes qint64 12, while 12.5 stays a double. Infinity, NaN and magnitudes at or beyond
    // 9.2e18, where qint64 ends, also stay doubles.
    if (std::isfinite(size) && size == std::trunc(size) && std::abs(size) < 9.2e18)
        return qint64(size);
    return size;
}

// The colour is bound as its ColorText form; read() turns it back with ColorText::toColor and a
// fallback.
SqlValue colorValue(const QColor& color)
{
    return SqlValue::bound(ColorText::fromColor(color));
}

// No font binds a null value.
SqlValue fontValue(const std::optional<FontValue>& font)
{
    return SqlValue::bound(font ? QVariant(font->storedText()) : QVariant());
}

// Creates the table only when the table list could be read and the name is absent; the name is
// matched case-sensitively.
bool ensureTable(const QString& table, bool (*create)(SqlConnection&), SqlConnection& db)
{
    const std::optional<QStringList> tables = SQLiteHelper::tablesInDatabase(db);
    return tables && (tables->contains(table) || create(db));
}

// Every table written here is updated in the row RowAccess::firstRow() selects, the same condition
// write() uses for general_info.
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

// The select list of `wanted` in a table with `columns`: NULL for a missing one, as when the
// getters added it first or their statement would fail (the caller tells which).
QString selectList(const QStringList& wanted, const QStringList& columns)
{
    // Each wanted name keeps its position, so the column indexes the read callbacks use stay
    // fixed. For example, {img, date} over columns {img, length} gives img quoted, then NULL.
    QStringList list;
    for (const QString& column : wanted)
        list.append(columns.contains(column, Qt::CaseInsensitive) ? SQLiteHelper::quotedName(column)
                                                                  : QStringLiteral("NULL"));
    return list.join(QStringLiteral(", "));
}

// Matched case-insensitively; an empty wanted list counts as present.
bool hasColumns(const QStringList& columns, const QStringList& wanted)
{
    return std::all_of(wanted.cbegin(), wanted.cend(), [&columns](const QString& column) {
        return columns.contains(column, Qt::CaseInsensitive);
    });
}

// The first row of `sql` to `read`, the connection kept for the next statement.
template <typename Read> void readFirst(const QString& sql, SqlConnection& db, Read read)
{
    RowAccess::readFirstRow(sql, db, read, true);
}

} // namespace

// The names are compared case-sensitively and spliced into ALTER TABLE inside single quotes, so
// only the fixed names write() passes belong here. A table whose columns cannot be listed answers
// false.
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

// A new table gets three untyped columns and one row with length 0, so the first-row updates in
// write() and the dates store find a row. An existing table is left as it is.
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

// A null image writes 0 to both columns, which removes the picture. An encoding that yields no
// bytes gives nullopt, which makes write() refuse everything. A picture encoded to 5000 bytes
// gives the bytes and a length of 5000.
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

// If the file cannot be opened or its tables cannot be listed, the defaults set below come back
// unchanged.
StoredDisplaySettings read(const QString& bundlePath)
{
    StoredDisplaySettings stored;
    stored.icon = StoredPicture(DatesAndIconStore::defaultIcon());
    DisplaySettings& s = stored.settings;
    // What each getter answers when the file cannot be read.
    s.creation = s.edit = DatesAndIconStore::dateFromNumber(-1);
    s.backgroundColor = AppearanceStore::defaultBackgroundColor().toRgb();
    s.labelColor = AppearanceStore::defaultLabelColor().toRgb();
    s.textColor = AppearanceStore::defaultTextColor().toRgb();
    s.labelShadowColor = s.textShadowColor = QColor(Qt::black).toRgb();

    SqlConnection db = SQLiteHelper::openDbAtPath(bundlePath);
    const std::optional<QStringList> tables =
        db ? SQLiteHelper::tablesInDatabase(db) : std::optional<QStringList>();
    if (!tables)
        return stored;
    // Nothing for a missing table.
    const auto columnsOf = [&](const QString& table) -> std::optional<QStringList> {
        if (!tables->contains(table, Qt::CaseInsensitive))
            return std::nullopt;
        return SQLiteHelper::columnsOfTable(table, db);
    };

    const QStringList times{QStringLiteral("creation"), QStringLiteral("edit"),
                            QStringLiteral("sync")};
    // The times are read only when all three time columns exist, although only creation and edit
    // are selected.
    if (const std::optional<QStringList> columns = columnsOf(QStringLiteral("general_info"));
        columns && hasColumns(*columns, times)) {
        readFirst(QStringLiteral("SELECT creation, edit FROM general_info WHERE rowid = 1"), db,
                  [&s](const SqlStatement& row) {
                      const auto timeAt = [&row](int column) {
                          const double seconds = SQLiteHelper::doubleFromColumn(column, row);
                          // A value of 0 or below becomes -1 and so the epoch, as getDates() and
                          // dateFromNumber() treat it.
                          return DatesAndIconStore::dateFromNumber(seconds > 0 ? seconds : -1);
                      };
                      s.creation = timeAt(0);
                      s.edit = timeAt(1);
                  });
    }

    const QString img = QStringLiteral("img");
    const QString length = QStringLiteral("length");
    const QString date = QStringLiteral("date");
    if (const std::optional<QStringList> columns = columnsOf(QStringLiteral("icon"))) {
        // The img column counts only when length exists too; otherwise the icon stays unread and
        // shows the default icon. The date stays at index 1, reading a NULL if its column is
        // missing.
        readFirst(QStringLiteral("SELECT %1 FROM icon").arg(selectList({img, date}, *columns)), db,
                  [&](const SqlStatement& row) {
                      if (hasColumns(*columns, {img, length}))
                          stored.icon.setRead(SQLiteHelper::dataFromColumn(0, row));
                      stored.iconDate = SQLiteHelper::dateFromColumn(1, row);
                  });
    }

    // The card getters add a missing table or column before they read: it reads as empty.
    const QStringList layout{QStringLiteral("bkg_img"),
                             QStringLiteral("background_mode"),
                             QStringLiteral("background_color"),
                             QStringLiteral("bkg_date"),
                             QStringLiteral("label_font"),
                             QStringLiteral("text_font"),
                             QStringLiteral("label_color"),
                             QStringLiteral("text_color"),
                             QStringLiteral("label_shadow"),
                             QStringLiteral("label_shadow_color"),
                             QStringLiteral("text_shadow"),
                             QStringLiteral("text_shadow_color"),
                             QStringLiteral("create_edit_date_display"),
                             date};
    const std::optional<QStringList> layoutColumns = columnsOf(QStringLiteral("layout_info"));
    // Without layout_info, the SELECT has no FROM and gives one row of NULLs, so the callback
    // still runs as it would over an empty row.
    readFirst(layoutColumns ? QStringLiteral("SELECT %1 FROM layout_info WHERE rowid = 1")
                                  .arg(selectList(layout, *layoutColumns))
                            : QStringLiteral("SELECT %1").arg(selectList(layout, {})),
              db, [&](const SqlStatement& row) {
                  const auto color = [&row](int column, const QColor& fallback) {
                      return ColorText::toColor(SQLiteHelper::stringFromColumn(column, row),
                                                fallback);
                  };
                  const auto font = [&row](int column) {
                      return FontValue::fromStoredText(SQLiteHelper::stringFromColumn(column, row));
                  };
                  // Each index follows the position in `layout`; inserting a name in that list
                  // shifts every index after it.
                  stored.backgroundImage.setRead(SQLiteHelper::dataFromColumn(0, row));
                  s.backgroundMode = SQLiteHelper::integerFromColumn(1, row);
                  s.backgroundColor = color(2, s.backgroundColor);
                  stored.backgroundDate = SQLiteHelper::dateFromColumn(3, row);
                  s.labelFont = font(4);
                  s.textFont = font(5);
                  s.labelColor = color(6, s.labelColor);
                  s.textColor = color(7, s.textColor);
                  // Any nonzero integer turns a flag on; NULL goes through the same helper as a
                  // stored value.
                  s.labelShadow = SQLiteHelper::integerFromColumn(8, row) != 0;
                  s.labelShadowColor = color(9, s.labelShadowColor);
                  s.textShadow = SQLiteHelper::integerFromColumn(10, row) != 0;
                  s.textShadowColor = color(11, s.textShadowColor);
                  s.createEditDateDisplay = SQLiteHelper::integerFromColumn(12, row) != 0;
                  stored.layoutDate = SQLiteHelper::dateFromColumn(13, row);
              });

    // The companion getters never add anything: a missing column keeps that getter's default.
    const QStringList labelFont{QStringLiteral("label_font_name"),
                                QStringLiteral("label_font_size")};
    const QStringList valueFont{QStringLiteral("value_font_name"),
                                QStringLiteral("value_font_size")};
    if (const std::optional<QStringList> columns =
            columnsOf(QStringLiteral("iphone_font_preferences"))) {
        readFirst(QStringLiteral("SELECT %1 FROM iphone_font_preferences WHERE rowid = 1")
                      .arg(selectList(labelFont + valueFont + QStringList{date}, *columns)),
                  db, [&](const SqlStatement& row) {
                      // An empty name or a size of 0 or less keeps that default; the name and the
                      // size are taken independently.
                      const auto preference = [&row](int column, FontPreference& font) {
                          const QString name = SQLiteHelper::stringFromColumn(column, row);
                          if (!name.isEmpty())
                              font.name = name;
                          const int size = SQLiteHelper::integerFromColumn(column + 1, row);
                          if (size > 0)
                              font.size = size;
                      };
                      // Each font pair is applied only when both of its columns exist; the date
                      // sits at index 4, after the four font columns.
                      if (hasColumns(*columns, labelFont))
                          preference(0, s.companionLabelFont);
                      if (hasColumns(*columns, valueFont))
                          preference(2, s.companionValueFont);
                      stored.companionFontsDate = SQLiteHelper::dateFromColumn(4, row);
                  });
    }

    if (const std::optional<QStringList> columns = columnsOf(QStringLiteral("iphone_background"))) {
        // Picture and source come from the first row the table yields; the date comes from rowid 1
        // in a second statement.
        readFirst(QStringLiteral("SELECT %1 FROM iphone_background")
                      .arg(selectList({img, QStringLiteral("source")}, *columns)),
                  db, [&](const SqlStatement& row) {
                      if (hasColumns(*columns, {img, length}))
                          stored.companionBackgroundImage.setRead(
                              SQLiteHelper::dataFromColumn(0, row));
                      s.companionBackgroundSource = SQLiteHelper::integerFromColumn(1, row);
                  });
        readFirst(QStringLiteral("SELECT %1 FROM iphone_background WHERE rowid = 1")
                      .arg(selectList({date}, *columns)),
                  db, [&](const SqlStatement& row) {
                      stored.companionBackgroundDate = SQLiteHelper::dateFromColumn(0, row);
                  });
    }
    return stored;
}

// Every assignment is built before the transaction opens, so an encoding failure answers false
// before the file is touched.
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
    // Every table gets the same timestamp, taken once at the start.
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
    // Unquoted names for addMissingColumns(), including bkg_img and bkg_length from
    // pictureAssignments(), so an older layout_info gains any column the update names.
    QStringList layoutColumns;
    for (const auto& assignment : *layout)
        layoutColumns.append(assignment.first);

    // The steps run in order and stop at the first failure: the times, the icon table, the
    // background date, the layout columns and row, then the two companion tables, each created if
    // missing. The commit comes last.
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
        AppearanceStore::checkAndCreateBackgroundDate(db) &&
        addMissingColumns(QStringLiteral("layout_info"), layoutColumns, db) &&
        updateFirstRow(QStringLiteral("layout_info"), quotedColumns(*layout), db) &&
        ensureTable(QStringLiteral("iphone_font_preferences"),
                    &CompanionStore::createCompanionFontPreferencesTable, db) &&
        updateFirstRow(QStringLiteral("iphone_font_preferences"), fonts, db) &&
        ensureTable(QStringLiteral("iphone_background"),
                    &CompanionStore::createCompanionBackgroundTable, db) &&
        updateFirstRow(QStringLiteral("iphone_background"), *deviceBackground, db) &&
        SQLiteHelper::commitTransactionForDatabase(db);
    // On failure the connection is not closed here, and the transaction stays uncommitted.
    if (!written)
        return false;
    db.close();
    return true;
}

} // namespace DisplaySettingsStore
