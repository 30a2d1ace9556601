#include "CsvImport.h"

#include "BundleFiles.h"
#include "TemplateLibrary.h"

#include "DBManager.h"
#include "FieldType.h"

#include <QDateTime>
#include <QDir>
#include <QLocale>
#include <QMutex>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

const QString kDateFormat = QStringLiteral("d MMMM yyyy");
const QString kDateFormatNumeric = QStringLiteral("dd/MM/yyyy");
const QString kTimeFormat = QStringLiteral("HH:mm");
const QString kDateTimeFormat = QStringLiteral("d MMMM yyyy HH:mm");
const QString kDateTimeFormatNumeric = QStringLiteral("dd/MM/yyyy HH:mm");
// A time read alone is put on this day, as the platform's date readers did.
const QDate kTimeOnlyDay(2000, 1, 1);

QMutex readerMutex;
CsvImport::NumberReader& numberReader()
{
    static CsvImport::NumberReader reader = &CsvImport::readLocaleNumber;
    return reader;
}

QDate readDate(const QLocale& locale, const QString& text)
{
    QDate date = locale.toDate(text, kDateFormat);
    if (!date.isValid())
        date = locale.toDate(text, kDateFormatNumeric);
    return date;
}

QDateTime readDateTime(const QLocale& locale, const QString& text)
{
    QDateTime when = locale.toDateTime(text, kDateTimeFormat);
    if (!when.isValid())
        when = locale.toDateTime(text, kDateTimeFormatNumeric);
    return when;
}

QString seconds(const QDateTime& when)
{
    return QString::number(when.toSecsSinceEpoch());
}

bool checkboxTicked(const QString& cell)
{
    const QString upper = cell.toUpper();
    if (upper == QLatin1String("YES") || upper == QLatin1String("ON") ||
        upper == QLatin1String("TRUE"))
        return true;
    const std::optional<double> number = CsvImport::readNumber(upper);
    return number && *number > 0;
}

} // namespace

std::optional<double> CsvImport::readLocaleNumber(const QString& text)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = locale.toDouble(text, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

void CsvImport::setNumberReader(NumberReader reader)
{
    QMutexLocker lock(&readerMutex);
    numberReader() = reader ? std::move(reader) : NumberReader(&readLocaleNumber);
}

std::optional<double> CsvImport::readNumber(const QString& text)
{
    NumberReader reader;
    {
        QMutexLocker lock(&readerMutex);
        reader = numberReader();
    }
    return reader(text);
}

QString CsvImport::numberText(double value)
{
    if (value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'g', 15);
}

const QList<int>& CsvImport::popUpTypes()
{
    static const QList<int> types{FieldType::SmallText, FieldType::LargeText, FieldType::Number,
                                  FieldType::Time,      FieldType::Date,      FieldType::DateTime,
                                  FieldType::Email,     FieldType::Link,      FieldType::Phone,
                                  FieldType::Checkbox,  FieldType::Password,  FieldType::Choose};
    return types;
}

int CsvImport::popUpIndexOf(int type)
{
    return std::max(0, int(popUpTypes().indexOf(type)));
}

CsvReader::Result CsvImport::read(const QString& path, std::optional<CsvEncoding> encoding)
{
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

QString CsvImport::previewText(int column, int record) const
{
    const int row = record + (fieldsLabel_ ? 1 : 0);
    if (column < 0 || column >= columnCount() || record < 0 || row >= reader_.data().size())
        return {};
    const QString cell = reader_.data().at(row).value(column);
    // The preview reads and shows dates and times apart from the import (see storedValue()):
    // numbers without their spaces, dates and times in a fixed English form.
    const QLocale locale;
    switch (reader_.structure().at(column).type) {
    case FieldType::Number: {
        const std::optional<double> number = readNumber(QString(cell).remove(QLatin1Char(' ')));
        return number ? numberText(*number) : QString();
    }
    case FieldType::Date: {
        const QDate date = readDate(locale, cell);
        return date.isValid() ? locale.toString(date, kDateFormat) : QString();
    }
    case FieldType::Time: {
        const QTime time = locale.toTime(cell, kTimeFormat);
        return time.isValid() ? locale.toString(time, kTimeFormat) : QString();
    }
    case FieldType::DateTime: {
        const QDateTime when = readDateTime(QLocale::c(), cell);
        return when.isValid() ? QLocale::c().toString(when, kDateTimeFormat) : QString();
    }
    case FieldType::Checkbox:
        return checkboxTicked(cell) ? QStringLiteral("\u2713") : QString();
    default:
        return cell;
    }
}

QVariant CsvImport::storedValue(int type, const QString& cell)
{
    switch (type) {
    case FieldType::Number: {
        const std::optional<double> number = readNumber(cell);
        return number ? numberText(*number) : QString();
    }
    case FieldType::Date: {
        const QDate date = readDate(QLocale(), cell);
        return date.isValid() ? seconds(date.startOfDay()) : QString();
    }
    case FieldType::Time: {
        const QTime time = QLocale().toTime(cell, kTimeFormat);
        return time.isValid() ? seconds(QDateTime(kTimeOnlyDay, time)) : QString();
    }
    case FieldType::DateTime: {
        const QDateTime when = readDateTime(QLocale(), cell);
        if (!when.isValid())
            return QVariantList{QString(), QString()};
        return QVariantList{seconds(when), seconds(when)};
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
        const int type = plan.columns.at(column).type;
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
    return true;
}
