#include "CsvImport.h"

#include "BundleFiles.h"
#include "TemplateLibrary.h"

#include "CsvValueReader.h"
#include "DBManager.h"
#include "FieldType.h"
#include "ValueConversions.h"

#include <QDateTime>
#include <QDir>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

const QString kDateFormat = QStringLiteral("d MMMM yyyy");
const QString kTimeFormat = QStringLiteral("HH:mm");
// A time read alone is put on this day, as the platform's date readers did.
const QDate kTimeOnlyDay(2000, 1, 1);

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
    const std::optional<double> number = CsvImport::readNumber(upper);
    return number && *number > 0;
}

bool isReadType(FieldType type)
{
    return type == FieldType::Number || type == FieldType::Date || type == FieldType::Time ||
           type == FieldType::DateTime;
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

int CsvImport::recordCount() const
{
    const int rows = int(reader_.data().size());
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
    if (fieldsLabel_ && !reader_.data().isEmpty())
        return reader_.data().first().value(column);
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
    if (const auto found = effective_.constFind(key); found != effective_.constEnd())
        return *found;
    const QLocale locale;
    FieldType effective = type;
    FieldType text = FieldType::SmallText;
    const QList<QStringList>& rows = reader_.data();
    for (qsizetype r = fieldsLabel_ ? 1 : 0; r < rows.size(); ++r) {
        const QString& cell = rows.at(r).at(column);
        if (effective == type && !CsvValueReader::reads(type, cell, locale))
            effective = FieldType::SmallText;
        if (CsvReader::typeForCell(cell) == FieldType::LargeText)
            text = FieldType::LargeText;
    }
    if (effective != type)
        effective = text;
    effective_.insert(key, effective);
    return effective;
}

CsvImport::Plan CsvImport::plan() const
{
    Plan out{reader_.structure(), reader_.data(), fieldsLabel_};
    for (int i = 0; i < out.columns.size(); ++i)
        out.columns[i].type = effectiveType(i);
    return out;
}

QString CsvImport::previewText(int column, int record) const
{
    const int row = record + (fieldsLabel_ ? 1 : 0);
    if (column < 0 || column >= columnCount() || record < 0 || row >= reader_.data().size())
        return {};
    const QString cell = reader_.data().at(row).value(column);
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

QVariant CsvImport::storedValue(FieldType type, const QString& cell)
{
    switch (type) {
    case FieldType::Number: {
        const std::optional<double> number = CsvValueReader::number(cell);
        return number ? numberText(*number) : QString();
    }
    case FieldType::Date: {
        const std::optional<QDate> date = CsvValueReader::date(cell);
        return date ? seconds(date->startOfDay()) : QString();
    }
    case FieldType::Time: {
        const std::optional<QTime> time = CsvValueReader::time(cell);
        return time ? seconds(QDateTime(kTimeOnlyDay, *time)) : QString();
    }
    case FieldType::DateTime: {
        const std::optional<CsvValueReader::DateTime> when = CsvValueReader::dateTime(cell);
        if (!when)
            return QVariantList{QString(), QString()};
        // A date without a time, or a time without a date, keeps its other half empty.
        const QDate day = when->date.value_or(kTimeOnlyDay);
        const QDateTime moment(day, when->time.value_or(QTime(0, 0)));
        return QVariantList{when->date ? seconds(moment) : QString(),
                            when->time ? seconds(moment) : QString()};
    }
    case FieldType::Checkbox:
        return checkboxTicked(cell) ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return cell;
    }
}

QStringList CsvImport::fieldNames(const Plan& plan)
{
    QStringList names;
    QSet<QString> taken;
    for (int i = 0; i < plan.columns.size(); ++i) {
        QString base = plan.fieldsLabel && !plan.rows.isEmpty() ? plan.rows.first().value(i)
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
    DBManager store;
    if (!store.openDBLazy(bundlePath))
        return fail();
    store.setUserVersion(1); // no pictures to upgrade
    if (!store.openDB(bundlePath))
        return fail();
    store.createGeneralInfoTable();

    // The rows are worked on as a copy: the sheet keeps showing what it read.
    QList<QStringList> rows = plan.rows;
    if (plan.fieldsLabel && !rows.isEmpty())
        rows.removeFirst();
    const QStringList names = fieldNames(plan);
    int main = 0;
    for (int column = 0; column < plan.columns.size(); ++column) {
        const FieldType type = plan.columns.at(column).type;
        const QString& name = names.at(column);
        if (type == FieldType::Main) {
            store.setdbFieldLabel(name, 1, QVariantList());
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
            for (QStringList& row : rows) {
                QString& cell = row[column];
                if (cell.isEmpty()) {
                    cell = QStringLiteral("-1");
                    continue;
                }
                qsizetype index = items.indexOf(cell);
                if (index < 0) {
                    index = items.size();
                    items.append(cell);
                }
                cell = QString::number(index);
            }
            structure = QVariantList(items.begin(), items.end());
        }
        if (store.addDbFieldLabel(name, type, structure) < 0)
            return fail();
    }
    if (main != 0)
        for (QStringList& row : rows)
            row.prepend(row.takeAt(main));

    const FieldStructure& fields = store.dbStructure();
    QList<RecordValues> records;
    records.reserve(rows.size());
    // The file's order becomes the creation order.
    double created = std::floor(nowSeconds) - double(plan.rows.size());
    for (const QStringList& row : rows) {
        RecordValues values;
        values.reserve(fields.size() + 2);
        for (int i = 0; i < fields.size(); ++i) {
            const FieldDefinition& field = fields.at(i);
            // A choice is stored as its item's index, which the cell now holds.
            values.append(FieldValue(field, field.type == FieldType::Choose
                                                ? QVariant(row.value(i).toLongLong())
                                                : storedValue(field.type, row.value(i))));
        }
        values.append(FieldValue::creationTime(created++));
        values.append(FieldValue::modificationTime(0));
        records.append(std::move(values));
    }
    if (!records.isEmpty() && !store.addRecordsToDb(records))
        return fail();
    // The library lists and sorts databases by this date.
    store.setEditDate(QDateTime::fromMSecsSinceEpoch(qint64(std::floor(nowSeconds * 1000))));
    return true;
}
