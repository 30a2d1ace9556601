// The database's creation, edit and sync times and its icon.
#include "DatesAndIconStore.h"
#include "NotificationNames.h"

#include "Clock.h"
#include "DisplaySettings.h"
#include "NotificationCenter.h"
#include "Pictures.h"
#include "SQLiteHelper.h"
#include "StoreCore.h"

#include <QFile>
#include <QMutex>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// The table holding the single row of times, always addressed as rowid 1; each time is stored as
// seconds since 1970.
const QString kGeneralInfo = QStringLiteral("general_info");
const QString kIconTable = QStringLiteral("icon");
// Older files may lack this column, so syncHistory() checks for it before selecting it and
// setSyncHistory() adds it.
const QString kHistoryColumn = QStringLiteral("meetings");
// A date as written there; anything longer was not written by a merge.
constexpr qsizetype kLongestDate = 32;

// Guards the two values below, which the static setDefaultIcon() and defaultIcon() share for every
// store, whatever thread calls them.
QMutex g_iconMutex;
QImage g_defaultIcon;
bool g_defaultIconSet = false;

// An invalid date gives 0.0, which getDates() reads back as unset (-1). For example, 1500 ms after
// the epoch gives 1.5.
double secondsOf(const QDateTime& date)
{
    return date.isValid() ? double(date.toMSecsSinceEpoch()) / 1000.0 : 0.0;
}

// Writes one time column of row 1; false when the file could not be written.
bool writeTime(const QString& bundlePath, const QString& column, const QDateTime& date)
{
    // The seconds are written as a real, so an invalid date stores 0; only the rowid-1 row is
    // touched, so nothing changes until createGeneralInfoTable() has inserted it.
    SqlConnection db = SQLiteHelper::openDbAtPath(bundlePath);
    if (!db ||
        !SQLiteHelper::updateRecordsInTable(
            kGeneralInfo, SqlAssignments{{column, SqlValue::real(secondsOf(date))}},
            SqlConditions{{QStringLiteral("rowid"), QStringLiteral("="), SqlValue::integer(1)}},
            db))
        return false;
    db.close();
    return true;
}

} // namespace

// Only a reference is kept, so core must outlive this store; every method asks core_ for the
// database path when it runs.
DatesAndIconStore::DatesAndIconStore(const StoreCore& core) : core_(core) {}

// Inserts the row that the time setters update, with creation stamped from Clock::now() and the
// other columns left unset. db.close() is part of the condition, so a failed close also answers
// false.
bool DatesAndIconStore::createGeneralInfoTable()
{
    SqlConnection db = SQLiteHelper::openDbAtPath(core_.dbPath());
    return db &&
           SQLiteHelper::insertRecordsInTable(kGeneralInfo, {QStringLiteral("creation")},
                                              {SqlValue::real(Clock::now())}, db) &&
           db.close();
}

bool DatesAndIconStore::setCreationDate(const QDateTime& date)
{
    return writeTime(core_.dbPath(), QStringLiteral("creation"), date);
}

// The notification is posted only after a successful write and only for a valid date; clearing the
// edit date writes 0 silently.
bool DatesAndIconStore::setEditDate(const QDateTime& date)
{
    if (!writeTime(core_.dbPath(), QStringLiteral("edit"), date))
        return false;
    if (date.isValid())
        NotificationCenter::defaultCenter().post(NotificationName::DBEditDate,
                                                 core_.notificationSender(),
                                                 {{NotificationKey::DBEdit, date}});
    return true;
}

// Suppose the stored sync is 1000 s and the new date is 2000 s: 1000 is appended to the history,
// then the sync is written. When no sync is stored (-1), nothing is appended. If the history
// cannot be written, the sync date is left unchanged.
bool DatesAndIconStore::setSyncDate(const QDateTime& date)
{
    // The meeting the copy came out of until now stays known: a copy that crosses to another
    // side gets a new date, and still descends from every meeting it came out of.
    const double before = getDates().value(2, -1);
    // Within a millisecond, the resolution of the QDateTime conversion, the new date counts as the
    // same meeting, so setting the same date again adds no duplicate.
    if (before > 0 && std::abs(before - secondsOf(date)) >= 0.001) {
        QList<double> history = syncHistory();
        history.append(before);
        if (!setSyncHistory(history))
            return false;
    }
    return writeTime(core_.dbPath(), QStringLiteral("sync"), date);
}

// Takes the seconds directly instead of through a QDateTime, so no rounding to milliseconds
// happens on the way in.
bool DatesAndIconStore::setCreationSeconds(double seconds)
{
    SqlConnection db = SQLiteHelper::openDbAtPath(core_.dbPath());
    if (!db ||
        !SQLiteHelper::updateRecordsInTable(
            kGeneralInfo, SqlAssignments{{QStringLiteral("creation"), SqlValue::bound(seconds)}},
            SqlConditions{{QStringLiteral("rowid"), QStringLiteral("="), SqlValue::integer(1)}},
            db))
        return false;
    db.close();
    return true;
}

// An empty list comes back when the file, the column or row 1 cannot be read.
QList<double> DatesAndIconStore::syncHistory() const
{
    SqlConnection db = SQLiteHelper::openDbAtPath(core_.dbPath());
    const std::optional<QStringList> columns =
        db ? SQLiteHelper::columnsOfTable(kGeneralInfo, db) : std::optional<QStringList>();
    if (!columns || !columns->contains(kHistoryColumn, Qt::CaseInsensitive))
        return {};
    SqlStatement statement = SQLiteHelper::prepareSql(
        QStringLiteral("SELECT meetings FROM general_info WHERE rowid = 1"), db);
    if (!statement || statement.step() != SqlStatement::Step::Row)
        return {};
    // Only what a merge writes: the newest dates, each a short number.
    QString text = SQLiteHelper::stringFromColumn(0, statement);
    // 200 × 33 = 6600 characters: at most 200 dates of 32 characters, each with a separator. The
    // dates are stored oldest first, so keeping the right end keeps the newest.
    const qsizetype longest = kLongestSyncHistory * (kLongestDate + 1);
    if (text.size() > longest)
        text = text.right(longest);
    QList<double> dates;
    // Tokens longer than kLongestDate, non-numbers and values that are not positive are dropped.
    // For example, "12.5 x -3 40" gives [12.5, 40].
    for (const QString& date : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        bool number = false;
        const double seconds = date.size() <= kLongestDate ? date.toDouble(&number) : 0;
        if (number && seconds > 0)
            dates.append(seconds);
    }
    // Keeps at most the last 200 parsed dates: from 250 valid ones, those from index 50 on.
    return dates.mid(std::max<qsizetype>(0, dates.size() - kLongestSyncHistory));
}

// An empty list writes an empty text. A missing column is added first; if that fails, nothing is
// written.
bool DatesAndIconStore::setSyncHistory(const QList<double>& dates)
{
    SqlConnection db = SQLiteHelper::openDbAtPath(core_.dbPath());
    const std::optional<QStringList> columns =
        db ? SQLiteHelper::columnsOfTable(kGeneralInfo, db) : std::optional<QStringList>();
    if (!columns ||
        (!columns->contains(kHistoryColumn, Qt::CaseInsensitive) &&
         !SQLiteHelper::executeSql(
             QStringLiteral("ALTER TABLE general_info ADD COLUMN meetings"), db)))
        return false;
    // Each date with every digit it has: a meeting is known by it.
    QStringList texts;
    // Only the newest 200 are written, starting at index 50 when there are 250. Seventeen
    // significant digits let each double be read back bit for bit, matching the space split in
    // syncHistory().
    for (qsizetype i = std::max<qsizetype>(0, dates.size() - kLongestSyncHistory);
         i < dates.size(); ++i)
        texts.append(QString::number(dates.at(i), 'g', 17));
    if (!SQLiteHelper::updateRecordsInTable(
            kGeneralInfo,
            SqlAssignments{{kHistoryColumn, SqlValue::bound(texts.join(QLatin1Char(' ')))}},
            SqlConditions{{QStringLiteral("rowid"), QStringLiteral("="), SqlValue::integer(1)}},
            db))
        return false;
    db.close();
    return true;
}

// The positions follow the SELECT order: creation, edit, sync. A missing file, a missing row or a
// stored value that is not positive leaves -1 there.
QList<double> DatesAndIconStore::getDates() const
{
    QList<double> dates{-1, -1, -1};
    SqlConnection db = SQLiteHelper::openDbAtPath(core_.dbPath());
    if (!db)
        return dates;
    SqlStatement statement = SQLiteHelper::prepareSql(
        QStringLiteral("SELECT creation, edit, sync FROM general_info WHERE rowid = 1"), db);
    if (!statement || statement.step() != SqlStatement::Step::Row)
        return dates;
    for (int i = 0; i < 3; ++i) {
        const double seconds = SQLiteHelper::doubleFromColumn(i, statement);
        dates[i] = seconds > 0 ? seconds : -1;
    }
    return dates;
}

// -1, 0 and NaN all fail the test and give the epoch in UTC. Fractions round to the nearest
// millisecond, so 1.2345 s becomes 1235 ms.
QDateTime DatesAndIconStore::dateFromNumber(double seconds)
{
    if (!(seconds > 0))
        seconds = 0;
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)), Qt::UTC);
}

// Each of these three getters opens the file and reads all three times, then keeps one.
QDateTime DatesAndIconStore::creationDate() const
{
    return dateFromNumber(getDates().at(0));
}

QDateTime DatesAndIconStore::editDate() const
{
    return dateFromNumber(getDates().at(1));
}

QDateTime DatesAndIconStore::syncDate() const
{
    return dateFromNumber(getDates().at(2));
}

// Marks the icon as set, so defaultIcon() no longer loads the resource, even when the image given
// here is null.
void DatesAndIconStore::setDefaultIcon(const QImage& icon)
{
    QMutexLocker lock(&g_iconMutex);
    g_defaultIcon = icon;
    g_defaultIconSet = true;
}

// The resource is tried once; if it is absent, the icon stays a null QImage and is not tried
// again.
QImage DatesAndIconStore::defaultIcon()
{
    QMutexLocker lock(&g_iconMutex);
    if (!g_defaultIconSet) {
        // Asked for a missing file, Qt would load and ask every image plugin it has.
        const QString path = QStringLiteral(":/databaseIcon");
        if (QFile::exists(path))
            g_defaultIcon = QImage(path);
        g_defaultIconSet = true;
    }
    return g_defaultIcon;
}

// A row gives whatever imageFromColumn makes of its img column. A missing file, a failed
// statement, no row or a failed step give the default icon.
QImage DatesAndIconStore::getIcon() const
{
    SqlConnection db = SQLiteHelper::openDbAtPath(core_.dbPath());
    if (!db)
        return defaultIcon();
    SqlStatement statement =
        SQLiteHelper::prepareSql(QStringLiteral("SELECT img, length FROM icon"), db);
    if (!statement)
        return defaultIcon();
    switch (statement.step()) {
    case SqlStatement::Step::Row:
        return SQLiteHelper::imageFromColumn(0, statement);
    case SqlStatement::Step::Done:
    case SqlStatement::Step::Failed:
        break;
    }
    return defaultIcon();
}

// Gives an invalid QDateTime when the table has no row or the statement cannot be prepared.
QDateTime DatesAndIconStore::getIconDate() const
{
    SqlConnection db = SQLiteHelper::openDbAtPath(core_.dbPath());
    SqlStatement statement = SQLiteHelper::prepareSql(QStringLiteral("SELECT date FROM icon"), db);
    if (!statement || statement.step() != SqlStatement::Step::Row)
        return {};
    return SQLiteHelper::dateFromColumn(0, statement);
}

// The icon table is created first if missing, with its single row. A picture is stored as TIFF
// with its byte count in length; a null image writes 0 to both columns. In both cases the date is
// stamped with the current clock.
bool DatesAndIconStore::setIcon(const QImage& icon)
{
    SqlConnection db = SQLiteHelper::openDbAtPath(core_.dbPath());
    if (!db || !DisplaySettingsStore::checkIconTable(db))
        return false;
    const SqlValue now = SqlValue::real(Clock::now());
    SqlAssignments assignments;
    if (!icon.isNull()) {
        const QByteArray tiff = Pictures::encodeTiff(icon);
        assignments = {{QStringLiteral("img"), SqlValue::bound(tiff)},
                       {QStringLiteral("length"), SqlValue::integer(tiff.size())},
                       {QStringLiteral("date"), now}};
    } else {
        assignments = {{QStringLiteral("img"), SqlValue::integer(0)},
                       {QStringLiteral("length"), SqlValue::integer(0)},
                       {QStringLiteral("date"), now}};
    }
    if (!SQLiteHelper::updateRecordsInTable(
            kIconTable, assignments,
            SqlConditions{{QStringLiteral("rowid"), QStringLiteral("="), SqlValue::integer(1)}},
            db))
        return false;
    db.close();
    return true;
}
