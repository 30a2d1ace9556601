#include "CsvImport.h"

#include "BundleFiles.h"
#include "TemplateLibrary.h"

#include "ClosedBundle.h"
#include "CsvValueReader.h"
#include "DatabaseDocument.h"
#include "FieldType.h"
#include "ValueConversions.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <optional>
#include <vector>

namespace {

const QString kDateFormat = QStringLiteral("d MMMM yyyy");
const QString kTimeFormat = QStringLiteral("HH:mm");
// A time read alone is put on this day, as the platform's date readers did.
const QDate kTimeOnlyDay(2000, 1, 1);

// The seconds since 1970 of a local day and time, when the zone's offset from UTC is the same
// for two days on each side of it (so that the time is there once, and no change of the offset
// is near); nothing otherwise, or for a time with milliseconds.
std::optional<qint64> steadyLocalSeconds(QDate day, QTime time)
{
    constexpr qint64 kDay = 86400;
    constexpr qint64 kJulianDayOf1970 = 2440588;
    if (!day.isValid() || !time.isValid() || time.msec() != 0)
        return std::nullopt;
    const qint64 asUtc =
        (day.toJulianDay() - kJulianDayOf1970) * kDay + time.msecsSinceStartOfDay() / 1000;
    const auto local = [](qint64 seconds, std::tm& out) {
        const auto t = std::time_t(seconds);
        return qint64(t) == seconds && localtime_r(&t, &out) != nullptr;
    };
    std::tm there{};
    if (!local(asUtc, there))
        return std::nullopt;
    const long offset = there.tm_gmtoff;
    const qint64 seconds = asUtc - offset;
    if (!local(seconds, there) || there.tm_gmtoff != offset || there.tm_year + 1900 != day.year() ||
        there.tm_mon + 1 != day.month() || there.tm_mday != day.day() ||
        there.tm_hour != time.hour() || there.tm_min != time.minute() ||
        there.tm_sec != time.second())
        return std::nullopt;
    for (const qint64 days : {-2, -1, 1, 2}) {
        std::tm near{};
        if (!local(seconds + days * kDay, near) || near.tm_gmtoff != offset)
            return std::nullopt;
    }
    return seconds;
}

// The seconds since 1970 a local day and time names, the same on every call. QDateTime asks
// mktime(), whose answer in the hour that comes twice depends on the conversions made before it;
// here that hour is the later of its two moments, as a fresh QDateTime has it, and an hour the
// clocks skip is read with the offset of before the change, as QDateTime reads it.
qint64 localSeconds(QDate day, QTime time)
{
    constexpr qint64 kDay = 86400;
    constexpr qint64 kJulianDayOf1970 = 2440588;
    constexpr qint64 kReach = 16 * 3600; // farther than any zone lies from UTC
    if (!day.isValid() || !time.isValid())
        return QDateTime(day, time).toSecsSinceEpoch();
    const qint64 wall =
        (day.toJulianDay() - kJulianDayOf1970) * kDay + time.msecsSinceStartOfDay() / 1000;
    bool failed = false;
    const auto offsetAt = [&failed](qint64 seconds) -> long {
        const auto t = std::time_t(seconds);
        std::tm out{};
        if (qint64(t) != seconds || localtime_r(&t, &out) == nullptr) {
            failed = true;
            return 0;
        }
        return out.tm_gmtoff;
    };
    // Every moment that shows the wall time has one of the offsets in effect near it, each of
    // which lasts longer than the step.
    std::optional<qint64> latest;
    std::optional<qint64> skipped;
    long previous = offsetAt(wall - kReach);
    for (qint64 at = wall - kReach; at <= wall + kReach && !failed; at += 3600) {
        const long offset = offsetAt(at);
        if (offsetAt(wall - offset) == offset)
            latest = std::max(latest.value_or(wall - offset), wall - offset);
        else if (offset > previous && offsetAt(wall - previous) == offset)
            skipped = wall - previous;
        previous = offset;
    }
    if (failed || (!latest && !skipped))
        return QDateTime(day, time).toSecsSinceEpoch();
    // As QDateTime::toSecsSinceEpoch(), which divides the milliseconds towards zero.
    const qint64 msecs = (latest ? *latest : *skipped) * 1000 + time.msec();
    return msecs / 1000;
}

QString seconds(const QDateTime& when)
{
    return QString::number(when.toSecsSinceEpoch());
}

bool checkboxTicked(const QString& cell)
{
    const QString upper = cell.trimmed().toUpper();
    if (upper == QLatin1String("YES") || upper == QLatin1String("ON") ||
        upper == QLatin1String("TRUE"))
        return true;
    // No number without a digit: "NO", "OFF" and the like are not read as one.
    if (std::none_of(upper.cbegin(), upper.cend(), [](QChar c) { return c.isDigit(); }))
        return false;
    const std::optional<double> number = CsvImport::readNumber(upper);
    return number && *number > 0;
}

// A type whose cells are read as numbers, dates or times rather than kept as they are.
bool isReadType(FieldType type)
{
    const FieldTypeTraits& traits = fieldTypeTraits(type);
    return traits.storage == FieldStorage::Number || traits.isMoment;
}

// A number cell as storedValue() has it, but as the real the store makes of that text: the
// text's shortest form reads back as the same real, and zero is written without its sign.
QVariant storedNumber(const std::optional<double>& number)
{
    if (!number)
        return QString();
    return *number == 0 ? 0.0 : *number;
}

// CsvReader::typeForCell() of the cell's text.
bool isLargeText(QByteArrayView utf8)
{
    const bool ascii =
        std::all_of(utf8.begin(), utf8.end(), [](char c) { return uchar(c) < 0x80; });
    if (!ascii)
        return CsvReader::typeForCell(QString::fromUtf8(utf8)) == FieldType::LargeText;
    return utf8.size() > CsvReader::kLargeTextLength ||
           std::any_of(utf8.begin(), utf8.end(), [](char c) { return c >= 0x0A && c <= 0x0D; });
}

} // namespace

std::optional<double> CsvImport::readLocaleNumber(const QString& text)
{
    return CsvValueReader::readLocaleNumber(text);
}

void CsvImport::setNumberReader(NumberReader reader)
{
    CsvValueReader::setNumberReader(std::move(reader));
}

std::optional<double> CsvImport::readNumber(const QString& text)
{
    return CsvValueReader::number(text);
}

QString CsvImport::numberText(double value)
{
    return ValueConversions::numberText(value);
}

const QList<FieldType>& CsvImport::popUpTypes()
{
    static const QList<FieldType> types{
        FieldType::SmallText, FieldType::LargeText, FieldType::Number,   FieldType::Time,
        FieldType::Date,      FieldType::DateTime,  FieldType::Email,    FieldType::Link,
        FieldType::Phone,     FieldType::Checkbox,  FieldType::Password, FieldType::Choose};
    return types;
}

int CsvImport::popUpIndexOf(FieldType type)
{
    return std::max(0, int(popUpTypes().indexOf(type)));
}

CsvReader::Result CsvImport::read(const QString& path, std::optional<CsvEncoding> encoding)
{
    effective_.clear();
    return reader_.importCSVFile(path, encoding);
}

QString CsvImport::refusalText(const QString& path, CsvReader::Result result, qint64 fileBytes,
                               int readError)
{
    const QString name = QFileInfo(path).fileName();
    const QLocale locale;
    switch (result) {
    case CsvReader::Unreadable:
        // Gone, moved or locked since it was chosen: the system says which.
        return QCoreApplication::translate("CsvImport", "“%1” cannot be read: %2.")
            .arg(name, readError != 0
                           ? QString::fromLocal8Bit(std::strerror(readError))
                           : QCoreApplication::translate("CsvImport", "the read failed"));
    case CsvReader::NotAFile:
        return QCoreApplication::translate("CsvImport",
                                           "“%1” cannot be imported: it is not a regular file.")
            .arg(name);
    case CsvReader::TooLarge:
        return QCoreApplication::translate(
                   "CsvImport", "“%1” cannot be imported: it holds %2, more than the %3 an "
                                "import reads.")
            .arg(name, locale.formattedDataSize(fileBytes),
                 locale.formattedDataSize(CsvReader::kMaxFileBytes));
    case CsvReader::NoMemory:
        return QCoreApplication::translate(
                   "CsvImport", "“%1” cannot be imported: this computer has too little free "
                                "memory for its %2.")
            .arg(name, locale.formattedDataSize(fileBytes));
    default:
        return {};
    }
}

int CsvImport::recordCount() const
{
    const int rows = int(reader_.rows().size());
    return fieldsLabel_ ? std::max(0, rows - 1) : rows;
}

int CsvImport::mainColumn() const
{
    const QList<CsvColumn>& columns = reader_.structure();
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].type == FieldType::Main)
            return i;
    return -1;
}

QString CsvImport::columnName(int column) const
{
    if (column < 0 || column >= columnCount())
        return {};
    if (fieldsLabel_ && !reader_.rows().isEmpty())
        return reader_.rows().cell(0, column);
    return reader_.structure().at(column).name;
}

void CsvImport::setColumnName(int column, const QString& name)
{
    if (canRenameColumns() && column >= 0 && column < columnCount())
        reader_.structure()[column].name = name;
}

void CsvImport::setMainColumn(int column)
{
    if (column < 0 || column >= columnCount())
        return;
    const int previous = mainColumn();
    if (previous == column)
        return;
    if (previous >= 0)
        reader_.structure()[previous].type = FieldType::SmallText;
    reader_.structure()[column].type = FieldType::Main;
}

void CsvImport::setColumnPopUpIndex(int column, int index)
{
    if (column < 0 || column >= columnCount() || index < 0 || index >= popUpTypes().size() ||
        reader_.structure().at(column).type == FieldType::Main)
        return;
    reader_.structure()[column].type = popUpTypes().at(index);
}

FieldType CsvImport::effectiveType(int column) const
{
    if (column < 0 || column >= columnCount())
        return FieldType::SmallText;
    const FieldType type = reader_.structure().at(column).type;
    if (!isReadType(type))
        return type;
    const auto key = std::make_pair(column, type);
    if (!effective_.contains(key))
        findEffectiveTypes({column});
    return effective_.value(key);
}

void CsvImport::findEffectiveTypes(const QList<int>& columns) const
{
    // The rows are read once for all the columns, row after row.
    struct Column {
        int column;
        FieldType type;
        FieldType effective;
        FieldType text = FieldType::SmallText;
    };
    std::vector<Column> pending;
    for (const int column : columns)
        pending.push_back(
            {column, reader_.structure().at(column).type, reader_.structure().at(column).type});
    CsvValueReader::CellReader cells;
    const CsvRows& rows = reader_.rows();
    for (qsizetype r = fieldsLabel_ ? 1 : 0; r < rows.size(); ++r) {
        for (Column& c : pending) {
            const QByteArrayView cell = rows.utf8(r, c.column);
            if (cell.isEmpty())
                continue; // an empty cell reads as any type
            if (c.effective == c.type && !cells.reads(c.type, cell))
                c.effective = FieldType::SmallText;
            if (c.text != FieldType::LargeText && isLargeText(cell))
                c.text = FieldType::LargeText;
        }
    }
    for (const Column& c : pending)
        effective_.insert(std::make_pair(c.column, c.type),
                          c.effective != c.type ? c.text : c.effective);
}

CsvImport::Plan CsvImport::plan() const
{
    Plan out{reader_.structure(), reader_.rows(), fieldsLabel_};
    QList<int> unknown;
    for (int i = 0; i < out.columns.size(); ++i)
        if (isReadType(out.columns.at(i).type) &&
            !effective_.contains(std::make_pair(i, out.columns.at(i).type)))
            unknown.append(i);
    if (!unknown.isEmpty())
        findEffectiveTypes(unknown);
    for (int i = 0; i < out.columns.size(); ++i)
        out.columns[i].type = effectiveType(i);
    return out;
}

QString CsvImport::previewText(int column, int record) const
{
    const int row = record + (fieldsLabel_ ? 1 : 0);
    if (column < 0 || column >= columnCount() || record < 0 || row >= reader_.rows().size())
        return {};
    const QByteArrayView bytes = reader_.rows().utf8(row, column);
    if (bytes.size() > kPreviewBytes) {
        // Shown as its beginning: the whole of a cell of a gigabyte would hold the window for
        // minutes, and no type but text reads such a cell anyway.
        qsizetype end = kPreviewBytes;
        while (end > 0 && (uchar(bytes[end]) & 0xC0) == 0x80)
            --end;
        return QString::fromUtf8(bytes.first(end)) + QChar(0x2026);
    }
    const QString cell = bytes.isEmpty() ? QString() : QString::fromUtf8(bytes);
    const FieldType type = effectiveType(column);
    if (cell.isEmpty() || type == FieldType::Checkbox || !isReadType(type))
        return type == FieldType::Checkbox
                   ? (checkboxTicked(cell) ? QStringLiteral("\u2713") : QString())
                   : cell;
    // Shown as it will be stored, and as the record views show it.
    const QLocale locale;
    const QVariant stored = storedValue(type, cell);
    const auto fromSeconds = [](const QVariant& text) {
        return QDateTime::fromSecsSinceEpoch(text.toString().toLongLong());
    };
    switch (type) {
    case FieldType::Number:
        return stored.toString();
    case FieldType::Date:
        return locale.toString(fromSeconds(stored), kDateFormat);
    case FieldType::Time:
        return locale.toString(fromSeconds(stored), kTimeFormat);
    default: {
        const QVariantList pair = stored.toList();
        QString text;
        if (!pair.value(0).toString().isEmpty())
            text = locale.toString(fromSeconds(pair.value(0)), kDateFormat);
        if (!pair.value(1).toString().isEmpty())
            text += QLatin1Char(' ') + locale.toString(fromSeconds(pair.value(1)), kTimeFormat);
        return text.trimmed();
    }
    }
}

CsvImport::LocalTimes::LocalTimes()
{
    // localtime_r() reads the zone as it was last loaded: loaded afresh, as QDateTime would.
    ::tzset();
}

qint64 CsvImport::LocalTimes::dayStart(QDate day)
{
    // The days of a file lie close together: kept in runs of consecutive days, the runs last
    // used at hand (a row's date columns may each hold days of other years).
    const qint64 julian = day.toJulianDay();
    const qint64 run = julian >> kRunBits;
    const auto recent = std::find_if(recent_.begin(), recent_.end(),
                                     [run](const RecentRun& r) { return r.days && r.run == run; });
    DayRun* found = recent != recent_.end() ? recent->days : nullptr;
    if (!found) {
        std::unique_ptr<DayRun>& days = days_[run];
        if (!days) {
            days = std::make_unique<DayRun>();
            days->fill(kUnknown);
        }
        found = days.get();
        recent_[nextRecent_] = {run, found};
        nextRecent_ = (nextRecent_ + 1) % recent_.size();
    }
    qint64& start = (*found)[size_t(julian & ((1 << kRunBits) - 1))];
    if (start == kUnknown) {
        const std::optional<qint64> steady = steadyLocalSeconds(day, QTime(0, 0));
        if (!steady)
            changing_.insert(julian);
        start = steady ? *steady : day.startOfDay().toSecsSinceEpoch();
    }
    return start;
}

qint64 CsvImport::LocalTimes::moment(QDate day, QTime time)
{
    // A day whose offset is the same two days on each side of its start keeps it all day.
    if (day.isValid() && time.isValid() && time.msec() == 0) {
        const qint64 start = dayStart(day);
        if (changing_.isEmpty() || !changing_.contains(day.toJulianDay()))
            return start + time.msecsSinceStartOfDay() / 1000;
    }
    return localSeconds(day, time);
}

qint64 CsvImport::LocalTimes::timeOnly(QTime time)
{
    auto found = times_.constFind(time.msecsSinceStartOfDay());
    if (found == times_.constEnd()) {
        const std::optional<qint64> steady = steadyLocalSeconds(kTimeOnlyDay, time);
        found = times_.insert(time.msecsSinceStartOfDay(),
                              steady ? *steady : QDateTime(kTimeOnlyDay, time).toSecsSinceEpoch());
    }
    return *found;
}

QVariant CsvImport::storedValue(FieldType type, const QString& cell, LocalTimes* times)
{
    switch (type) {
    case FieldType::Number: {
        const std::optional<double> number = CsvValueReader::number(cell);
        return number ? numberText(*number) : QString();
    }
    case FieldType::Date: {
        const std::optional<QDate> date = CsvValueReader::date(cell);
        if (!date)
            return QString();
        return times ? QString::number(times->dayStart(*date)) : seconds(date->startOfDay());
    }
    case FieldType::Time: {
        const std::optional<QTime> time = CsvValueReader::time(cell);
        if (!time)
            return QString();
        return times ? QString::number(times->timeOnly(*time))
                     : seconds(QDateTime(kTimeOnlyDay, *time));
    }
    case FieldType::DateTime: {
        const std::optional<CsvValueReader::DateTime> when = CsvValueReader::dateTime(cell);
        if (!when)
            return QVariantList{QString(), QString()};
        // A date without a time, or a time without a date, keeps its other half empty.
        const QDate day = when->date.value_or(kTimeOnlyDay);
        const QTime clock = when->time.value_or(QTime(0, 0));
        const QString moment =
            QString::number(times ? times->moment(day, clock) : localSeconds(day, clock));
        return QVariantList{when->date ? moment : QString(), when->time ? moment : QString()};
    }
    case FieldType::Checkbox:
        return checkboxTicked(cell) ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return cell;
    }
}

CsvImport::StoredCells::StoredCells(qsizetype columns)
    : digits_(size_t(std::max<qsizetype>(columns, 0)))
{
}

QVariant CsvImport::StoredCells::value(FieldType type, qsizetype column, QByteArrayView utf8)
{
    std::array<char, 48>& digits = digits_.at(size_t(column));
    const auto text = [&](qint64 seconds) -> QVariant {
        const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), seconds).ptr;
        return QByteArray::fromRawData(digits.data(), end - digits.data());
    };
    switch (type) {
    case FieldType::Number:
        return storedNumber(cells_.number(utf8));
    case FieldType::Date: {
        const std::optional<QDate> date = cells_.date(utf8);
        return date ? text(times_.dayStart(*date)) : QString();
    }
    case FieldType::Time: {
        const std::optional<QTime> time = cells_.time(utf8);
        return time ? text(times_.timeOnly(*time)) : QString();
    }
    case FieldType::DateTime: {
        // The pair as the store joins it: "moment,moment", "moment," or ",moment".
        const std::optional<CsvValueReader::DateTime> when = cells_.dateTime(utf8);
        const qint64 moment = when ? times_.moment(when->date.value_or(kTimeOnlyDay),
                                                   when->time.value_or(QTime(0, 0)))
                                   : 0;
        char* const last = digits.data() + digits.size();
        char* end = digits.data();
        if (when && when->date)
            end = std::to_chars(end, last, moment).ptr;
        *end++ = ',';
        if (when && when->time)
            end = std::to_chars(end, last, moment).ptr;
        return QByteArray::fromRawData(digits.data(), end - digits.data());
    }
    case FieldType::Checkbox:
        return QByteArray::fromRawData(
            checkboxTicked(utf8.isEmpty() ? QString() : QString::fromUtf8(utf8)) ? "1" : "0", 1);
    default:
        return storedValue(type, utf8.isEmpty() ? QString() : QString::fromUtf8(utf8), &times_);
    }
}

QStringList CsvImport::fieldNames(const Plan& plan)
{
    QStringList names;
    QSet<QString> taken;
    for (int i = 0; i < plan.columns.size(); ++i) {
        QString base = plan.fieldsLabel && !plan.rows.isEmpty() ? plan.rows.cell(0, i)
                                                                : plan.columns.at(i).name;
        if (base.trimmed().isEmpty())
            base = plan.columns.at(i).name.trimmed().isEmpty() ? QStringLiteral("Field %1").arg(i)
                                                               : plan.columns.at(i).name;
        QString name = base;
        for (int n = 1; taken.contains(name); ++n)
            name = QStringLiteral("%1 %2").arg(base).arg(n);
        taken.insert(name);
        names.append(name);
    }
    return names;
}

bool CsvImport::createDatabase(const Plan& plan, const QString& bundlePath, double nowSeconds)
{
    if (plan.columns.isEmpty() ||
        !BundleFiles::makeFromTemplate(TemplateLibrary::emptyDatabasePath(), bundlePath))
        return false;
    const auto fail = [&bundlePath] {
        QDir(bundlePath).removeRecursively();
        return false;
    };
    if (!ClosedBundle().openFreshCopy(bundlePath))
        return fail();
    // The new database is filled before the library lists it: no view follows this document.
    DatabaseDocument document(bundlePath);
    if (!document.openStructure())
        return fail();

    // The records: every row, but the first when it holds the names.
    const qsizetype firstRow = plan.fieldsLabel && !plan.rows.isEmpty() ? 1 : 0;
    const qsizetype count = plan.rows.size() - firstRow;
    const QStringList names = fieldNames(plan);
    int main = 0;
    // A choice is stored as its item's index (-1 for an empty cell); the items come in the
    // order the rows first have them.
    QHash<int, QList<qint64>> choices; // by column, one index per record
    QList<StructureStore::NewField> added;
    for (int column = 0; column < plan.columns.size(); ++column) {
        const FieldType type = plan.columns.at(column).type;
        const QString& name = names.at(column);
        if (type == FieldType::Main) {
            if (!document.setFieldLabel(name, 1, QVariantList()))
                return fail();
            main = column;
            continue;
        }
        QVariant structure = QVariantList();
        if (type == FieldType::Checkbox) {
            structure = QVariantMap{{QStringLiteral("Caption"), QString()}};
        } else if (type == FieldType::Password) {
            structure = QVariantMap{{QStringLiteral("Ask"), true}};
        } else if (type == FieldType::Choose) {
            QStringList items;
            QHash<QString, qint64> indexes;
            QList<qint64>& chosen = choices[column];
            chosen.reserve(count);
            for (qsizetype r = 0; r < count; ++r) {
                const QString cell = plan.rows.cell(firstRow + r, column);
                if (cell.isEmpty()) {
                    chosen.append(-1);
                    continue;
                }
                auto found = indexes.constFind(cell);
                if (found == indexes.constEnd()) {
                    found = indexes.insert(cell, items.size());
                    items.append(cell);
                }
                chosen.append(*found);
            }
            structure = QVariantList(items.begin(), items.end());
        }
        added.append({name, type, structure});
    }
    if (!added.isEmpty() && document.addFields(added).isEmpty())
        return fail();

    // The main column's cells go to the first field, the others keep their order.
    const FieldStructure& fields = document.store().structure().dbStructure();
    QList<int> columnOfField;
    for (int i = 0; i < fields.size(); ++i)
        columnOfField.append(main == 0 ? i : i == 0 ? main : i <= main ? i - 1 : i);
    // The file's order becomes the creation order.
    const double firstCreated = std::floor(nowSeconds) - double(plan.rows.size());
    StoredCells stored(fields.size());
    // Text stored as the file has it.
    QList<bool> keptAsItIs;
    for (const FieldDefinition& field : fields)
        keptAsItIs.append(fieldTypeTraits(field.type).storage == FieldStorage::Text &&
                          !isReadType(field.type) && field.type != FieldType::Checkbox &&
                          field.type != FieldType::Password);
    // The choices' indexes by field, found once rather than for every cell.
    std::vector<const QList<qint64>*> chosenOfField;
    for (int i = 0; i < fields.size(); ++i) {
        const auto chosen = choices.constFind(columnOfField.at(i));
        chosenOfField.push_back(chosen != choices.constEnd() ? &*chosen : nullptr);
    }
    const auto fill = [&](qsizetype record, QVariantList& values, double& created) {
        const qsizetype row = firstRow + record;
        for (int i = 0; i < fields.size(); ++i) {
            const FieldType type = fields.at(i).type;
            const int column = columnOfField.at(i);
            const QList<qint64>* const chosen = chosenOfField[size_t(i)];
            if (type == FieldType::Choose && chosen)
                values[i] = chosen->at(record);
            else if (type == FieldType::Choose)
                values[i] = plan.rows.cell(row, column).toLongLong();
            else if (const QByteArrayView cell = plan.rows.utf8(row, column); keptAsItIs.at(i))
                values[i] = QByteArray::fromRawData(cell.data(), cell.size()); // bound as it is
            else
                values[i] = stored.value(type, i, cell);
        }
        created = firstCreated + double(record);
    };
    if (count > 0 && !document.appendRecordsUnloaded(count, fill))
        return fail();
    // The library lists and sorts databases by this date.
    if (!document.setEditDate(
            QDateTime::fromMSecsSinceEpoch(qint64(std::floor(nowSeconds * 1000)))))
        return fail();
    return true;
}
