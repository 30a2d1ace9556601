#include "CsvReader.h"

#include <QFile>

#include <algorithm>
#include <cstring>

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

// The bytes of the line-break character (see CsvReader::isNewline) that UTF-8 text has at `p`,
// or 0.
int newlineLength(const char* p, const char* end)
{
    const auto b = uchar(*p);
    if (b >= 0x0A && b <= 0x0D)
        return 1;
    if (b == 0xC2) // U+0085
        return end - p >= 2 && uchar(p[1]) == 0x85 ? 2 : 0;
    if (b == 0xE2) // U+2028, U+2029
        return end - p >= 3 && uchar(p[1]) == 0x80 && (uchar(p[2]) == 0xA8 || uchar(p[2]) == 0xA9)
                   ? 3
                   : 0;
    return 0;
}

// Whether `bytes` are UTF-8 as Qt's decoder takes it: no overlong forms, no surrogates, nothing
// past U+10FFFF, no sequence cut short. Runs of ASCII are passed over eight bytes at a time.
bool isValidUtf8(QByteArrayView bytes)
{
    const auto* p = reinterpret_cast<const uchar*>(bytes.data());
    const uchar* const end = p + bytes.size();
    while (p < end) {
        if (end - p >= 8) {
            quint64 eight;
            std::memcpy(&eight, p, 8);
            if ((eight & 0x8080808080808080ULL) == 0) {
                p += 8;
                continue;
            }
        }
        const uchar b = *p;
        if (b < 0x80) {
            ++p;
            continue;
        }
        int length = 0;
        uchar low = 0x80; // the second byte's bounds
        uchar high = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            low = b == 0xE0 ? 0xA0 : 0x80;
            high = b == 0xED ? 0x9F : 0xBF;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            low = b == 0xF0 ? 0x90 : 0x80;
            high = b == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        if (end - p < length || p[1] < low || p[1] > high)
            return false;
        for (int i = 2; i < length; ++i)
            if ((p[i] & 0xC0) != 0x80)
                return false;
        p += length;
    }
    return true;
}

// The UTF-16 units of valid UTF-8 text.
qsizetype utf16Length(QByteArrayView utf8)
{
    qsizetype units = 0;
    for (const char c : utf8) {
        const auto b = uchar(c);
        units += (b & 0xC0) != 0x80 ? 1 : 0; // each character's first byte
        units += b >= 0xF0 ? 1 : 0;          // a surrogate pair
    }
    return units;
}

// CsvReader::typeForCell of a cell's UTF-8 bytes.
FieldType typeForUtf8Cell(QByteArrayView cell)
{
    if (cell.size() > CsvReader::kLargeTextLength &&
        utf16Length(cell) > CsvReader::kLargeTextLength)
        return FieldType::LargeText;
    const char* const end = cell.data() + cell.size();
    for (const char* p = cell.data(); p < end; ++p)
        if (newlineLength(p, end) > 0)
            return FieldType::LargeText;
    return FieldType::SmallText;
}

// The first separator of the first record outside quotes, or -1.
int firstSeparatorIn(QByteArrayView text)
{
    bool quoted = false;
    const char* const end = text.data() + text.size();
    for (const char* p = text.data(); p < end; ++p) {
        const char c = *p;
        if (c == '"')
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == ',')
            return CsvReader::Comma;
        else if (c == '\t')
            return CsvReader::Tab;
        else if (c == ';')
            return CsvReader::Semicolon;
        else if (newlineLength(p, end) > 0)
            return -1; // the end of the first record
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
    rows_.clear();
    columnsFound_ = 0;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Unreadable;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return Unreadable;
    file.close();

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

    // The rows are read from UTF-8; a UTF-8 file is taken as it is, without a decoded copy.
    qsizetype characters = 0;
    if (chosen == CsvEncoding::Utf8) {
        if (!isValidUtf8(bytes))
            return Undecodable;
        if (bytes.startsWith("\xEF\xBB\xBF"))
            bytes.remove(0, 3);
        characters = utf16Length(bytes);
    } else {
        std::optional<QString> text = CsvEncodings::decodeExact(bytes, chosen);
        if (!text)
            return Undecodable;
        bytes = text->toUtf8();
        characters = text->size();
    }
    if (bytes.isEmpty())
        return NoData;
    if (!separatorFound_) {
        const int found = firstSeparatorIn(bytes);
        if (found >= 0) {
            separator_ = found;
            separatorFound_ = true;
        }
    }
    auto table = std::make_shared<CsvRows::Table>();
    table->bytes = std::move(bytes);
    const Result result = takeRecords(*table, characters);
    if (result != Read) {
        structure_.clear();
        return result;
    }
    rows_.table_ = std::move(table);
    return structure_.isEmpty() ? NoData : Read;
}

// The records as splitRecords() finds them, each read as the first row parseCSVString() gives
// for it, in one pass; the cells are written over the bytes already read, which they never
// outgrow (a quote that opens costs a byte, and the line break a file ending inside quotes gets
// is the only byte added).
CsvReader::Result CsvReader::takeRecords(CsvRows::Table& table, qsizetype characters)
{
    const QChar sepChar = separatorChar(separator_);
    if (sepChar.isNull())
        return NoData;
    const char sep = char(sepChar.unicode());
    bool special[256] = {};
    for (const uchar b : {uchar(sep), uchar('"'), uchar(0x0A), uchar(0x0B), uchar(0x0C),
                          uchar(0x0D), uchar(0xC2), uchar(0xE2)})
        special[b] = true;

    const qsizetype maxCells = kCellAllowance + kCellsPerCharacter * characters;
    char* const begin = table.bytes.data();
    const char* const end = begin + table.bytes.size();
    const char* r = begin;
    char* w = begin;
    std::vector<qsizetype>& cellEnds = table.cellEnds;
    // Room for about every cell at once: most cells end at a separator or a line feed.
    qsizetype ends = 1;
    for (const char* p = begin; p < end; ++p)
        ends += *p == sep || *p == '\n' || *p == '\r' ? 1 : 0;
    cellEnds.reserve(size_t(ends));
    while (r < end) {
        const qsizetype firstCell = qsizetype(cellEnds.size());
        bool quoted = false;
        while (true) {
            if (w == r) {
                while (r < end && !special[uchar(*r)])
                    ++r;
                w = begin + (r - begin);
            } else {
                while (r < end && !special[uchar(*r)])
                    *w++ = *r++;
            }
            if (r >= end) {
                // The last record, without a line break of its own: it ends as if it had one.
                if (quoted)
                    *w++ = '\n';
                cellEnds.push_back(w - begin);
                break;
            }
            const char c = *r;
            if (c == sep) {
                ++r;
                if (quoted)
                    *w++ = c;
                else
                    cellEnds.push_back(w - begin);
                continue;
            }
            if (c == '"') {
                if (quoted && r + 1 < end && r[1] == '"') {
                    *w++ = c;
                    r += 2;
                } else {
                    quoted = !quoted;
                    ++r;
                }
                continue;
            }
            const int length = newlineLength(r, end);
            if (length == 0) { // the first byte of another character
                *w++ = *r++;
                continue;
            }
            if (quoted) {
                for (int i = 0; i < length; ++i)
                    *w++ = *r++;
                continue;
            }
            r += length;
            cellEnds.push_back(w - begin);
            // One more newline right after the break belongs to it.
            if (r < end)
                r += newlineLength(r, end);
            break;
        }
        if (!takeRow(table, firstCell, maxCells))
            return refusal_;
    }
    table.bytes.truncate(w - begin);
    table.bytes.squeeze();
    return Read;
}

bool CsvReader::takeRow(CsvRows::Table& table, qsizetype firstCell, qsizetype maxCells)
{
    const qsizetype cells = qsizetype(table.cellEnds.size()) - firstCell;
    const auto cell = [&](qsizetype i) {
        const qsizetype at = firstCell + i;
        const qsizetype start = at == 0 ? 0 : table.cellEnds[at - 1];
        return QByteArrayView(table.bytes.constData() + start, table.cellEnds[at] - start);
    };
    columnsFound_ = std::max(columnsFound_, cells);
    if (cells > kMaxColumns) {
        refusal_ = TooManyColumns;
        return false;
    }
    const qsizetype width = std::max(cells, structure_.size());
    if (width * (qsizetype(table.rowEnds.size()) + 1) > maxCells) {
        refusal_ = TooManyCells;
        return false;
    }
    table.rowEnds.push_back(qsizetype(table.cellEnds.size()));
    if (structure_.size() == 0) {
        for (qsizetype i = 0; i < cells; ++i)
            structure_.append({QStringLiteral("Field %1").arg(i),
                               i == 0 ? FieldType::Main : typeForUtf8Cell(cell(i))});
        return true;
    }
    // Earlier rows are shorter now: their cells past the end read as empty.
    while (cells > structure_.size()) {
        const qsizetype column = structure_.size();
        structure_.append(
            {QStringLiteral("Field %1").arg(column + 1), typeForUtf8Cell(cell(column))});
    }
    for (qsizetype i = 0; i < cells; ++i)
        if (structure_[i].type == FieldType::SmallText &&
            typeForUtf8Cell(cell(i)) == FieldType::LargeText)
            structure_[i].type = FieldType::LargeText;
    return true;
}

// --- CsvRows -----------------------------------------------------------------------------------

CsvRows::CsvRows(std::initializer_list<QStringList> rows)
{
    for (const QStringList& row : rows)
        append(row);
}

qsizetype CsvRows::cellCount(qsizetype row) const
{
    return row < 0 || row >= size() ? 0 : table_->rowEnds[row] - firstCell(row);
}

QByteArrayView CsvRows::utf8(qsizetype row, qsizetype column) const
{
    if (column < 0 || column >= cellCount(row))
        return {};
    const qsizetype at = firstCell(row) + column;
    const qsizetype start = at == 0 ? 0 : table_->cellEnds[at - 1];
    return QByteArrayView(table_->bytes.constData() + start, table_->cellEnds[at] - start);
}

QString CsvRows::cell(qsizetype row, qsizetype column) const
{
    const QByteArrayView bytes = utf8(row, column);
    return bytes.isEmpty() ? QString() : QString::fromUtf8(bytes);
}

QStringList CsvRows::row(qsizetype row) const
{
    QStringList cells;
    const qsizetype count = cellCount(row);
    cells.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        cells.append(cell(row, i));
    return cells;
}

QList<QStringList> CsvRows::toLists(qsizetype width) const
{
    QList<QStringList> lists;
    lists.reserve(size());
    for (qsizetype r = 0; r < size(); ++r) {
        QStringList cells = row(r);
        while (cells.size() < width)
            cells.append(QString());
        lists.append(std::move(cells));
    }
    return lists;
}

void CsvRows::append(const QStringList& row)
{
    if (!table_)
        table_ = std::make_shared<Table>();
    else if (table_.use_count() > 1)
        table_ = std::make_shared<Table>(*table_);
    for (const QString& cell : row) {
        table_->bytes += cell.toUtf8();
        table_->cellEnds.push_back(table_->bytes.size());
    }
    table_->rowEnds.push_back(qsizetype(table_->cellEnds.size()));
}
