// The look of a database's record card and the sorting of its record list: one row each in
// `layout_info` and `mac_sorting_parameters`. Nothing is cached: every getter reads the file,
// every setter writes it with the time of the change in the setting's stamp column.
#include "AppearanceStore.h"
#include "NotificationNames.h"

#include "Clock.h"
#include "ColorText.h"
#include "DisplaySettings.h"
#include "NotificationCenter.h"
#include "Pictures.h"
#include "RowAccess.h"
#include "SQLiteHelper.h"
#include "StoreCore.h"
#include "StructureStore.h"

namespace {

// Table and column names used both in SQL text and in the column checks; they must match the names
// in the CREATE TABLE statement below.
const QString kLayoutInfo = QStringLiteral("layout_info");
const QString kSortTable = QStringLiteral("mac_sorting_parameters");
// Stamp columns: date marks card changes and bkg_date marks background changes. Every layout
// setter writes the current time to one of them.
const QString kCardStamp = QStringLiteral("date");
const QString kBackgroundStamp = QStringLiteral("bkg_date");

const QString kLabelFont = QStringLiteral("label_font");
const QString kTextFont = QStringLiteral("text_font");
const QString kLabelColor = QStringLiteral("label_color");
const QString kTextColor = QStringLiteral("text_color");
const QString kLabelShadow = QStringLiteral("label_shadow");
const QString kLabelShadowColor = QStringLiteral("label_shadow_color");
const QString kTextShadow = QStringLiteral("text_shadow");
const QString kTextShadowColor = QStringLiteral("text_shadow_color");
const QString kFieldEdges = QStringLiteral("field_edges");
const QString kCreateEditDateDisplay = QStringLiteral("create_edit_date_display");
const QString kBackgroundMode = QStringLiteral("background_mode");
const QString kBackgroundColor = QStringLiteral("background_color");
const QString kBackgroundImage = QStringLiteral("bkg_img");
const QString kBackgroundLength = QStringLiteral("bkg_length");

// Keys of the background-change notification, one for each kind of change.
const QString kBackgroundModeKey = QStringLiteral("DBBackgroundMode");
const QString kBackgroundColorKey = QStringLiteral("DBBackgroundColor");
const QString kBackgroundImageKey = QStringLiteral("DBImage");

// The stored background mode that stands for a picture; it is used only when the mode itself
// cannot be read.
constexpr qint64 kPictureMode = 2;

SqlValue now()
{
    return SqlValue::real(Clock::now());
}

} // namespace

// Keeps references to core and structure, so both must outlive the store.
AppearanceStore::AppearanceStore(const StoreCore& core, const StructureStore& structure)
    : core_(core), structure_(structure)
{
}

QColor AppearanceStore::defaultLabelColor()
{
    // A mid grey, 0.4 of full on each channel, which is about (102, 102, 102) in 8-bit terms.
    return QColor::fromRgbF(0.4f, 0.4f, 0.4f);
}

QColor AppearanceStore::defaultTextColor()
{
    return QColor(Qt::black);
}

QColor AppearanceStore::defaultBackgroundColor()
{
    return QColor(195, 216, 231);
}

// --- Shared steps ----------------------------------------------------------------------------

bool AppearanceStore::checkAndCreateBackgroundDate(SqlConnection& db)
{
    // Makes sure that the table and both stamp columns exist, adding any that are missing.
    return checkFieldsInLayoutInfoTable({kCardStamp, kBackgroundStamp}, db);
}

bool AppearanceStore::checkLayoutInfoTable(SqlConnection& db)
{
    // A failed table listing fails the check rather than creating a table that may already exist.
    const std::optional<QStringList> tables = SQLiteHelper::tablesInDatabase(db);
    if (!tables)
        return false;
    if (tables->contains(kLayoutInfo))
        return true;
    // Columns are created without types. The single row inserted here is the one that every read
    // and update targets as rowid 1. Both statements must succeed.
    return SQLiteHelper::executeSql(
               QStringLiteral("CREATE TABLE layout_info ('label_font', 'label_color', "
                              "'text_font', 'text_color',  'background_mode', "
                              "'background_color', 'bkg_img', 'bkg_length', 'bkg_date', 'date', "
                              "'label_shadow', 'label_shadow_color', 'text_shadow', "
                              "'text_shadow_color', 'field_edges', 'create_edit_date_display')"),
               db) &&
           SQLiteHelper::executeSql(
               QStringLiteral("INSERT INTO layout_info (bkg_length) values (0)"), db);
}

bool AppearanceStore::checkFieldsInLayoutInfoTable(const QStringList& columns, SqlConnection& db)
{
    if (!checkLayoutInfoTable(db))
        return false;
    // Missing columns are added to an existing table, so a file made before a column existed gains
    // it on first use.
    return DisplaySettingsStore::addMissingColumns(kLayoutInfo, columns, db);
}

SqlConnection AppearanceStore::openDBForLayoutFields(const QStringList& columns) const
{
    SqlConnection db = SQLiteHelper::openDbAtPath(core_.dbPath());
    // A connection whose table check failed is dropped, and the caller gets a closed connection.
    if (!db || !checkFieldsInLayoutInfoTable(columns, db))
        return {};
    return db;
}

// LayoutReads lets nested reads share one connection. Only the outermost object opens it and
// publishes it through layoutReads_, and only that object clears the pointer when destroyed. If
// the open fails, the pointer stays null and each read opens its own connection.
AppearanceStore::LayoutReads::LayoutReads(const AppearanceStore& store) : store_(store)
{
    if (store_.layoutReads_)
        return;
    db_ = SQLiteHelper::openDbAtPath(store_.core_.dbPath());
    outermost_ = true;
    if (db_)
        store_.layoutReads_ = &db_;
}

AppearanceStore::LayoutReads::~LayoutReads()
{
    if (outermost_)
        store_.layoutReads_ = nullptr;
}

template <typename Read>
bool AppearanceStore::readLayoutField(const QString& column, Read read) const
{
    SqlConnection opened;
    SqlConnection* db = layoutReads_;
    // A held connection closed by a failed step is not used again.
    if (db && *db) {
        // Even on a held connection, the column is checked on every read and added if it is
        // missing.
        if (!checkFieldsInLayoutInfoTable({column}, *db))
            return false;
    } else {
        opened = openDBForLayoutFields({column});
        if (!opened)
            return false;
        db = &opened;
    }
    // The last argument is true only for a held connection and false for one opened here. The
    // value reaches the caller through read, and the return tells only whether the read worked.
    return RowAccess::readFirstRow(QStringLiteral("SELECT %1 FROM layout_info WHERE rowid = 1")
                                       .arg(SQLiteHelper::quotedName(column)),
                                   *db, read, db != &opened);
}

bool AppearanceStore::updateLayoutFields(const SqlAssignments& assignments) const
{
    QStringList columns;
    // Every assigned column, stamp included, is checked and created before the update runs.
    for (const auto& assignment : assignments)
        columns.append(assignment.first);
    SqlConnection db = openDBForLayoutFields(columns);
    if (!db)
        return false;
    SqlAssignments quoted;
    for (const auto& [column, value] : assignments)
        quoted.append({SQLiteHelper::quotedName(column), value});
    if (!RowAccess::updateExisting(kLayoutInfo, quoted, RowAccess::firstRow(), db))
        return false;
    db.close();
    return true;
}

qint64 AppearanceStore::getIntegerFromLayoutField(const QString& column, qint64 defaultValue) const
{
    // The default is kept only when no row is read; a row that is read replaces it with the stored
    // integer.
    qint64 value = defaultValue;
    readLayoutField(column, [&value](const SqlStatement& statement) {
        value = SQLiteHelper::integerFromColumn(0, statement); // NULL reads as 0
    });
    return value;
}

bool AppearanceStore::setIntegerForLayoutField(qint64 value, const QString& column,
                                               const QString& dateColumn)
{
    // The value and its stamp are written in a single update.
    return updateLayoutFields({{column, SqlValue::bound(value)}, {dateColumn, now()}});
}

QColor AppearanceStore::getColorFromLayoutField(const QString& column,
                                                const QColor& defaultColor) const
{
    // Converted to RGB first, so the default comes back in RGB form when nothing is read.
    QColor color = defaultColor.toRgb();
    readLayoutField(column, [&](const SqlStatement& statement) {
        color = ColorText::toColor(SQLiteHelper::stringFromColumn(0, statement), color);
    });
    return color;
}

bool AppearanceStore::setColorForLayoutField(const QColor& color, const QString& column,
                                             const QString& dateColumn)
{
    return updateLayoutFields(
        {{column, SqlValue::bound(ColorText::fromColor(color))}, {dateColumn, now()}});
}

std::optional<FontValue> AppearanceStore::getFontFromLayoutField(const QString& column) const
{
    // Empty when nothing is read; otherwise whatever FontValue makes of the stored text.
    std::optional<FontValue> font;
    readLayoutField(column, [&font](const SqlStatement& statement) {
        font = FontValue::fromStoredText(SQLiteHelper::stringFromColumn(0, statement));
    });
    return font;
}

bool AppearanceStore::setFontForLayoutField(const std::optional<FontValue>& font,
                                            const QString& column)
{
    // The name is bound: a name holding a quote must not end the literal.
    const QVariant text = font ? QVariant(font->storedText()) : QVariant();
    // Font changes always stamp the card column.
    return updateLayoutFields({{column, SqlValue::bound(text)}, {kCardStamp, now()}});
}

QImage AppearanceStore::getImageFromLayoutField(const QString& column) const
{
    QImage image;
    readLayoutField(column, [&image](const SqlStatement& statement) {
        // Stays a null image when nothing is read.
        image = SQLiteHelper::imageFromColumn(0, statement);
    });
    return image;
}

bool AppearanceStore::setImageForLayoutField(const QImage& image, const QString& column,
                                             const QString& lengthColumn, const QString& dateColumn)
{
    // pictureAssignments supplies the picture and length columns. A nullopt from it fails the
    // setter before the database is opened.
    std::optional<SqlAssignments> assignments =
        DisplaySettingsStore::pictureAssignments(image, column, lengthColumn);
    if (!assignments)
        return false;
    assignments->append({dateColumn, now()});
    return updateLayoutFields(*assignments);
}

QDateTime AppearanceStore::getDateFromLayoutField(const QString& column) const
{
    QDateTime date;
    readLayoutField(column, [&date](const SqlStatement& statement) {
        date = SQLiteHelper::dateFromColumn(0, statement);
    });
    return date;
}

void AppearanceStore::announceBackgroundChange(const QString& key, const QVariant& value) const
{
    // Queued on this thread and folded with other changes of this store until its event loop
    // is idle. A short-lived store object may be gone by then, so the bundle name travels with
    // the change.
    NotificationCenter::defaultCenter().enqueueWhenIdle(
        Notification{NotificationName::DBBackgroundChanged,
                     core_.notificationSender(),
                     {{key, value}, {NotificationKey::DBName, core_.dbName()}}});
}

// --- Card settings ---------------------------------------------------------------------------

std::optional<FontValue> AppearanceStore::getLabelFont() const
{
    return getFontFromLayoutField(kLabelFont);
}

bool AppearanceStore::setLabelFont(const std::optional<FontValue>& font)
{
    return setFontForLayoutField(font, kLabelFont);
}

std::optional<FontValue> AppearanceStore::getTextFont() const
{
    return getFontFromLayoutField(kTextFont);
}

bool AppearanceStore::setTextFont(const std::optional<FontValue>& font)
{
    return setFontForLayoutField(font, kTextFont);
}

QColor AppearanceStore::getLabelColor() const
{
    return getColorFromLayoutField(kLabelColor, defaultLabelColor());
}

bool AppearanceStore::setLabelColor(const QColor& color)
{
    return setColorForLayoutField(color, kLabelColor, kCardStamp);
}

QColor AppearanceStore::getTextColor() const
{
    return getColorFromLayoutField(kTextColor, defaultTextColor());
}

bool AppearanceStore::setTextColor(const QColor& color)
{
    return setColorForLayoutField(color, kTextColor, kCardStamp);
}

bool AppearanceStore::getLabelShadow() const
{
    // Shadows are stored as 1 or 0. Any non-zero stored value reads as on, and the default is off.
    return getIntegerFromLayoutField(kLabelShadow, 0) != 0;
}

bool AppearanceStore::setLabelShadow(bool shadow)
{
    return setIntegerForLayoutField(shadow ? 1 : 0, kLabelShadow, kCardStamp);
}

QColor AppearanceStore::getLabelShadowColor() const
{
    // Shadow colours default to black when nothing is read.
    return getColorFromLayoutField(kLabelShadowColor, QColor(Qt::black));
}

bool AppearanceStore::setLabelShadowColor(const QColor& color)
{
    return setColorForLayoutField(color, kLabelShadowColor, kCardStamp);
}

bool AppearanceStore::getTextShadow() const
{
    return getIntegerFromLayoutField(kTextShadow, 0) != 0;
}

bool AppearanceStore::setTextShadow(bool shadow)
{
    return setIntegerForLayoutField(shadow ? 1 : 0, kTextShadow, kCardStamp);
}

QColor AppearanceStore::getTextShadowColor() const
{
    return getColorFromLayoutField(kTextShadowColor, QColor(Qt::black));
}

bool AppearanceStore::setTextShadowColor(const QColor& color)
{
    return setColorForLayoutField(color, kTextShadowColor, kCardStamp);
}

bool AppearanceStore::getFieldEdges() const
{
    // Field edges, like the create/edit date display, default to on when nothing is read.
    return getIntegerFromLayoutField(kFieldEdges, 1) != 0;
}

bool AppearanceStore::setFieldEdges(bool edges)
{
    return setIntegerForLayoutField(edges ? 1 : 0, kFieldEdges, kCardStamp);
}

bool AppearanceStore::getCreateEditDateDisplay() const
{
    return getIntegerFromLayoutField(kCreateEditDateDisplay, 1) != 0;
}

bool AppearanceStore::setCreateEditDateDisplay(bool display)
{
    return setIntegerForLayoutField(display ? 1 : 0, kCreateEditDateDisplay, kCardStamp);
}

QDateTime AppearanceStore::getLayoutDate() const
{
    // Every card setter, fonts included, writes this stamp, so it is the time of the last card
    // change of any kind.
    return getDateFromLayoutField(kCardStamp);
}

// --- Background ------------------------------------------------------------------------------

qint64 AppearanceStore::getBackgroundMode() const
{
    qint64 mode = 0;
    // The fallback reads the picture in a separate call, through the shared connection when a
    // LayoutReads is open.
    const bool read = readLayoutField(kBackgroundMode, [&mode](const SqlStatement& statement) {
        mode = SQLiteHelper::integerFromColumn(0, statement); // NULL reads as 0
    });
    // Only a mode that cannot be read falls back: to the picture when one is stored.
    if (!read && !getBackgroundImage().isNull())
        mode = kPictureMode;
    return mode;
}

bool AppearanceStore::setBackgroundMode(qint64 mode)
{
    // Announced only after the write succeeds, so listeners never hear of a change that was not
    // stored.
    if (!setIntegerForLayoutField(mode, kBackgroundMode, kBackgroundStamp))
        return false;
    announceBackgroundChange(kBackgroundModeKey, mode);
    return true;
}

QColor AppearanceStore::getBackgroundColor() const
{
    return getColorFromLayoutField(kBackgroundColor, defaultBackgroundColor());
}

bool AppearanceStore::setBackgroundColor(const QColor& color)
{
    if (!setColorForLayoutField(color, kBackgroundColor, kBackgroundStamp))
        return false;
    announceBackgroundChange(kBackgroundColorKey, color);
    return true;
}

QImage AppearanceStore::getBackgroundImage() const
{
    return getImageFromLayoutField(kBackgroundImage);
}

QImage AppearanceStore::getBackgroundImageForSize(int pixels) const
{
    QImage image;
    // Decodes the stored bytes for the requested size instead of going through getBackgroundImage.
    // When there are no bytes, the image stays null.
    readLayoutField(kBackgroundImage, [&image, pixels](const SqlStatement& statement) {
        if (const std::optional<QByteArray> bytes = SQLiteHelper::dataFromColumn(0, statement))
            image = Pictures::decodeForSize(*bytes, pixels);
    });
    return image;
}

bool AppearanceStore::setBackgroundImage(const QImage& image)
{
    if (!setImageForLayoutField(image, kBackgroundImage, kBackgroundLength, kBackgroundStamp))
        return false;
    // A cleared picture is announced as an empty QVariant.
    announceBackgroundChange(kBackgroundImageKey, image.isNull() ? QVariant() : QVariant(image));
    return true;
}

bool AppearanceStore::setBackgroundImageWithPath(const QString& path)
{
    // A file that holds no picture clears the stored one, as no path does.
    return setBackgroundImage(path.isEmpty() ? QImage() : Pictures::decodeFile(path));
}

QDateTime AppearanceStore::getBackgroundDate() const
{
    return getDateFromLayoutField(kBackgroundStamp);
}

// --- Sorting ---------------------------------------------------------------------------------

bool AppearanceStore::checkSortTable(SqlConnection& db)
{
    const std::optional<QStringList> tables = SQLiteHelper::tablesInDatabase(db);
    if (!tables)
        return false;
    if (tables->contains(kSortTable))
        return true;
    // Like the layout table: the table is created untyped, with one row holding field_id 1 and
    // sorting 0.
    return SQLiteHelper::executeSql(
               QStringLiteral("CREATE TABLE mac_sorting_parameters ('field_id', 'sorting')"), db) &&
           SQLiteHelper::executeSql(QStringLiteral("INSERT INTO mac_sorting_parameters "
                                                   "(field_id, sorting) values (1, 0)"),
                                    db);
}

// Starts from the defaults of SortingParameters and returns them, or whatever has been accepted so
// far, as soon as any step fails. Each call opens its own connection, not the one held by
// LayoutReads.
SortingParameters AppearanceStore::sortingParameters() const
{
    SortingParameters parameters;
    SqlConnection db = SQLiteHelper::openDbAtPath(core_.dbPath());
    if (!db || !checkSortTable(db))
        return parameters;
    SqlStatement statement = SQLiteHelper::prepareSql(
        QStringLiteral("SELECT field_id, sorting FROM mac_sorting_parameters WHERE rowid=1"), db);
    if (!statement)
        return parameters;
    // A failed step returns at once. Done means that the table exists but has no row.
    const SqlStatement::Step step = statement.step();
    if (step == SqlStatement::Step::Failed)
        return parameters;
    if (step == SqlStatement::Step::Row) {
        const qint64 fieldId = SQLiteHelper::integerFromColumn(0, statement);
        // -1 and -2 are accepted without a lookup. Any other id is kept only if the structure
        // knows the field; otherwise the default stays.
        if (fieldId == -1 || fieldId == -2 || structure_.fieldDictionaryForID(fieldId))
            parameters.fieldId = fieldId;
        const qint64 order = SQLiteHelper::integerFromColumn(1, statement);
        // Only 0 and 1 are accepted as an order; any other stored number leaves the default.
        if (order == 0 || order == 1)
            parameters.order = order;
    }
    if (!statement.finalize())
        return parameters;
    // An empty table gets its default row back after the read, so a later update has a row 1 to
    // change. The returned parameters stay the defaults.
    if (step == SqlStatement::Step::Done &&
        !SQLiteHelper::executeSql(QStringLiteral("INSERT INTO mac_sorting_parameters "
                                                 "(field_id, sorting) values (1, 0)"),
                                  db))
        return parameters;
    db.close();
    return parameters;
}

bool AppearanceStore::setSortingParameters(const SortingParameters& parameters)
{
    SqlConnection db = SQLiteHelper::openDbAtPath(core_.dbPath());
    if (!db)
        return false;
    // Unlike the read, this does not check for or create the table first.
    if (!SQLiteHelper::updateRecordsInTable(
            kSortTable,
            {{QStringLiteral("field_id"), SqlValue::bound(parameters.fieldId)},
             {QStringLiteral("sorting"), SqlValue::bound(parameters.order)}},
            RowAccess::firstRow(), db))
        return false;
    // The result of the close is the setter's result.
    return db.close();
}
