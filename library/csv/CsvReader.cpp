#include "CsvReader.h"

#include <QFile>

#include <algorithm>

namespace {

QChar separatorChar(int separator)
{
    switch (separator) {
    case CsvReader::Comma:
        return QLatin1Char(',');
    case CsvReader::Tab:
        return QLatin1Char('\t');
    case CsvReader::Semicolon:
        return QLatin1Char(';');
    default:
        return QChar();
    }
}

// The first separator of a record outside quotes, or -1.
int firstSeparatorIn(const QString& record)
{
    bool quoted = false;
    for (const QChar c : record) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == QLatin1Char(','))
            return CsvReader::Comma;
        else if (c == QLatin1Char('\t'))
            return CsvReader::Tab;
        else if (c == QLatin1Char(';'))
            return CsvReader::Semicolon;
    }
    return -1;
}

} // namespace

bool CsvReader::isNewline(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

FieldType CsvReader::typeForCell(const QString& cell)
{
    if (cell.size() > kLargeTextLength)
        return FieldType::LargeText;
    for (const QChar c : cell)
        if (isNewline(c))
            return FieldType::LargeText;
    return FieldType::SmallText;
}

QStringList CsvReader::splitRecords(const QString& text)
{
    QStringList records;
    qsizetype start = 0;
    bool quoted = false;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            continue;
        }
        if (quoted || !isNewline(c))
            continue;
        // One more newline right after the break belongs to it ("\r\n", or "\n\n").
        if (i + 1 < size && isNewline(text.at(i + 1)))
            ++i;
        records.append(text.mid(start, i + 1 - start));
        start = i + 1;
    }
    if (start < size)
        records.append(text.mid(start) + QLatin1Char('\n'));
    return records;
}

QList<QStringList> CsvReader::parseCSVString(const QString& text, int separator)
{
    const QChar sep = separatorChar(separator);
    if (sep.isNull())
        return {};
    QList<QStringList> rows;
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
        QStringList row;
        QString cell;
        bool quoted = false;
        while (true) {
            const qsizetype runStart = i;
            while (i < size) {
                const QChar c = text.at(i);
                if (c == sep || c == QLatin1Char('"') || isNewline(c))
                    break;
                ++i;
            }
            cell += QStringView(text).mid(runStart, i - runStart);
            if (i >= size) {
                if (!cell.isEmpty())
                    row.append(cell);
                break;
            }
            const QChar c = text.at(i);
            if (isNewline(c)) {
                ++i;
                if (quoted) {
                    cell += c;
                    continue;
                }
                row.append(cell);
                break;
            }
            if (c == QLatin1Char('"')) {
                if (quoted && i + 1 < size && text.at(i + 1) == QLatin1Char('"')) {
                    cell += c;
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
                continue;
            }
            // The separator.
            ++i;
            if (quoted) {
                cell += c;
            } else {
                row.append(cell);
                cell.clear();
            }
        }
        if (!row.isEmpty())
            rows.append(row);
    }
    return rows;
}

CsvReader::Result CsvReader::importCSVFile(const QString& path, std::optional<CsvEncoding> encoding)
{
    structure_.clear();
    data_.clear();
    columnsFound_ = 0;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Unreadable;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return Unreadable;

    const bool markLE = bytes.startsWith(QByteArray("\xFF\xFE", 2));
    const bool markBE = bytes.startsWith(QByteArray("\xFE\xFF", 2));
    CsvEncoding chosen = CsvEncoding::Utf8;
    if (!encoding)
        chosen = markLE ? CsvEncoding::Utf16LE : markBE ? CsvEncoding::Utf16BE : CsvEncoding::Utf8;
    else if (*encoding == CsvEncoding::Utf16LE || *encoding == CsvEncoding::Utf16BE)
        chosen = markBE ? CsvEncoding::Utf16BE : CsvEncoding::Utf16LE;
    else
        chosen = *encoding;
    if ((chosen == CsvEncoding::Utf16LE && markLE) || (chosen == CsvEncoding::Utf16BE && markBE))
        bytes.remove(0, 2);
    encodingUsed_ = chosen;

    const std::optional<QString> text = CsvEncodings::decodeExact(bytes, chosen);
    if (!text)
        return Undecodable;
    const QStringList records = splitRecords(*text);
    if (records.isEmpty())
        return NoData;
    if (!separatorFound_) {
        const int found = firstSeparatorIn(records.first());
        if (found >= 0) {
            separator_ = found;
            separatorFound_ = true;
        }
    }
    maxCells_ = kCellAllowance + kCellsPerCharacter * text->size();
    for (const QString& record : records) {
        if (!takeRecord(record)) {
            structure_.clear();
            data_.clear();
            return refusal_;
        }
    }
    return structure_.isEmpty() ? NoData : Read;
}

bool CsvReader::takeRecord(const QString& record)
{
    const QList<QStringList> rows = parseCSVString(record, separator_);
    if (rows.isEmpty())
        return true;
    QStringList row = rows.first();
    columnsFound_ = std::max(columnsFound_, row.size());
    if (row.size() > kMaxColumns) {
        refusal_ = TooManyColumns;
        return false;
    }
    const qsizetype width = std::max(row.size(), structure_.size());
    if (width * (data_.size() + 1) > maxCells_) {
        refusal_ = TooManyCells;
        return false;
    }
    if (structure_.isEmpty()) {
        for (qsizetype i = 0; i < row.size(); ++i)
            structure_.append({QStringLiteral("Field %1").arg(i),
                               i == 0 ? FieldType::Main : typeForCell(row[i])});
        data_.append(row);
        return true;
    }
    while (row.size() > structure_.size()) {
        const qsizetype column = structure_.size();
        structure_.append({QStringLiteral("Field %1").arg(column + 1), typeForCell(row[column])});
        for (QStringList& earlier : data_)
            earlier.append(QString());
    }
    while (row.size() < structure_.size())
        row.append(QString());
    for (qsizetype i = 0; i < row.size(); ++i)
        if (structure_[i].type != FieldType::Main && typeForCell(row[i]) == FieldType::LargeText)
            structure_[i].type = FieldType::LargeText;
    data_.append(row);
    return true;
}
