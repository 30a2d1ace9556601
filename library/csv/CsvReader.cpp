#include "CsvReader.h"

#include "OutsideFile.h"

#include <QFile>

#include <sys/mman.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <optional>
#include <utility>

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

// Asks for the room of a large file's rows in large pages: written for the first time, each of
// its small pages would cost a trip to the kernel, which takes longer than reading the file.
void adviseLargePages(QByteArray& bytes)
{
#ifdef MADV_HUGEPAGE
    constexpr quintptr kLargePage = quintptr(2) << 20;
    const auto first = (quintptr(bytes.data()) + kLargePage - 1) & ~(kLargePage - 1);
    const auto last = (quintptr(bytes.data()) + quintptr(bytes.capacity())) & ~(kLargePage - 1);
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), size_t(last - first), MADV_HUGEPAGE);
#else
    Q_UNUSED(bytes);
#endif
}

// Whether the bytes hold the first byte of a line-break character (see newlineLength).
bool mayBreakLines(const char* p, const char* end)
{
#if defined(__SSE2__)
    const __m128i belowBreaks = _mm_set1_epi8(0x09);
    const __m128i aboveBreaks = _mm_set1_epi8(0x0E);
    const __m128i lead2 = _mm_set1_epi8(char(0xC2));
    const __m128i lead3 = _mm_set1_epi8(char(0xE2));
    for (; end - p >= 16; p += 16) {
        const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i breaks = _mm_or_si128(
            _mm_and_si128(_mm_cmpgt_epi8(sixteen, belowBreaks),
                          _mm_cmplt_epi8(sixteen, aboveBreaks)),
            _mm_or_si128(_mm_cmpeq_epi8(sixteen, lead2), _mm_cmpeq_epi8(sixteen, lead3)));
        if (_mm_movemask_epi8(breaks) != 0)
            return true;
    }
#endif
    for (; p < end; ++p) {
        const auto b = uchar(*p);
        if ((b >= 0x0A && b <= 0x0D) || b == 0xC2 || b == 0xE2)
            return true;
    }
    return false;
}

// CsvReader::typeForCell of a cell's UTF-8 bytes; `mayBreak` false when the cell is known to
// hold no line break.
FieldType typeForUtf8Cell(QByteArrayView cell, bool mayBreak = true)
{
    if (cell.size() > CsvReader::kLargeTextLength &&
        utf16Length(cell) > CsvReader::kLargeTextLength)
        return FieldType::LargeText;
    if (!mayBreak)
        return FieldType::SmallText;
    const char* const end = cell.data() + cell.size();
    for (const char* p = cell.data(); p < end; ++p)
        if (newlineLength(p, end) > 0)
            return FieldType::LargeText;
    return FieldType::SmallText;
}

// Finds the first separator of the first record outside quotes, piece by piece.
class SeparatorFinder {
public:
    // True once decided: found() is the separator, or -1 when the first record has none.
    bool feed(QByteArrayView text)
    {
        const char* const end = text.data() + text.size();
        for (const char* p = text.data(); p < end && !decided_; ++p) {
            const char c = *p;
            if (c == '"')
                quoted_ = !quoted_;
            else if (quoted_)
                continue;
            else if (c == ',')
                decide(CsvReader::Comma);
            else if (c == '\t')
                decide(CsvReader::Tab);
            else if (c == ';')
                decide(CsvReader::Semicolon);
            else if (newlineLength(p, end) > 0)
                decide(-1); // the end of the first record
        }
        return decided_;
    }
    int found() const { return found_; }

private:
    void decide(int separator)
    {
        found_ = separator;
        decided_ = true;
    }
    bool quoted_ = false;
    bool decided_ = false;
    int found_ = -1;
};

// Turns the file's pieces into UTF-8 text of whole characters: a character cut by the end of a
// piece waits for the next one. Nothing when some bytes are no character of the encoding.
class PieceDecoder {
public:
    explicit PieceDecoder(CsvEncoding encoding) : encoding_(encoding) {}

    std::optional<QByteArray> feed(const QByteArray& piece, bool last)
    {
        // Without a carried character the piece is taken as it is, not copied.
        QByteArray bytes = carry_.isEmpty() ? piece : carry_ + piece;
        carry_.clear();
        if (!last)
            carry_ = bytes.right(bytes.size() - wholeLength(bytes));
        if (!carry_.isEmpty())
            bytes.truncate(bytes.size() - carry_.size());
        if (encoding_ == CsvEncoding::Utf8) {
            if (!isValidUtf8(bytes))
                return std::nullopt;
            if (first_ && bytes.startsWith("\xEF\xBB\xBF"))
                bytes.remove(0, 3);
            first_ = false;
            return bytes;
        }
        if (bytes.isEmpty())
            return QByteArray();
        const std::optional<QString> text = CsvEncodings::decodeExact(bytes, encoding_);
        if (!text)
            return std::nullopt;
        return text->toUtf8();
    }

private:
    // The bytes of `bytes` that end with a whole character.
    qsizetype wholeLength(const QByteArray& bytes) const
    {
        const qsizetype size = bytes.size();
        if (encoding_ == CsvEncoding::Utf16LE || encoding_ == CsvEncoding::Utf16BE) {
            qsizetype whole = size - size % 2;
            if (whole >= 2) {
                const auto a = uchar(bytes.at(whole - 2));
                const auto b = uchar(bytes.at(whole - 1));
                const uchar high = encoding_ == CsvEncoding::Utf16LE ? b : a;
                if (high >= 0xD8 && high <= 0xDB) // the first unit of a pair
                    whole -= 2;
            }
            return whole;
        }
        if (encoding_ != CsvEncoding::Utf8)
            return size;
        // A lead byte among the last three whose sequence runs past the end.
        for (qsizetype back = 1; back <= std::min<qsizetype>(3, size); ++back) {
            const auto b = uchar(bytes.at(size - back));
            if ((b & 0xC0) == 0x80)
                continue;
            const qsizetype length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
            return length > back ? size - back : size;
        }
        return size;
    }

    CsvEncoding encoding_;
    QByteArray carry_;
    bool first_ = true;
};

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

// The records as splitRecords() finds them, each read as the first row parseCSVString() gives
// for it, in one pass over the text, piece by piece.
class CsvReader::RecordScanner {
public:
    RecordScanner(CsvReader& reader, CsvRows::Table& table, char separator, qsizetype maxCells)
        : reader_(reader), table_(table), out_(table.bytes), sep_(separator), maxCells_(maxCells)
    {
        for (const uchar b : {uchar(sep_), uchar('"'), uchar(0x0A), uchar(0x0B), uchar(0x0C),
                              uchar(0x0D), uchar(0xC2), uchar(0xE2)})
            special_[b] = true;
    }

    // UTF-8 text of whole characters; false when a row was refused.
    bool feed(QByteArrayView text)
    {
        const char* r = text.data();
        const char* const end = r + text.size();
        if (r == end)
            return true;
        // Each byte read gives at most one byte of cells: room is made once per piece, and
        // the cells are written through a pointer.
        const qsizetype base = out_.size();
        out_.resize(base + text.size());
        char* const start = out_.data();
        char* w = start + base;
        const auto done = [&](bool result) {
            out_.truncate(w - start);
            return result;
        };
        if (swallow_) {
            // One more newline right after a break belongs to it.
            swallow_ = false;
            r += newlineLength(r, end);
        }
        if (quoteAtEnd_ && r < end) {
            quoteAtEnd_ = false;
            if (*r == '"') {
                *w++ = '"';
                ++r;
            } else {
                quoted_ = false;
            }
        }
        while (r < end) {
            inRecord_ = true;
            // Cells are short: copied as they are scanned rather than by a call per run.
            r = copyPlain(r, end, w);
            while (r < end && !special_[uchar(*r)])
                *w++ = *r++;
            if (r >= end)
                break;
            const char c = *r;
            if (c == sep_) {
                ++r;
                *w++ = quoted_ ? c : CsvRows::kCellEnd;
                continue;
            }
            if (c == '"') {
                ++r;
                if (!quoted_)
                    quoted_ = true;
                else if (r == end)
                    quoteAtEnd_ = true; // a doubled quote or a closing one: the next piece tells
                else if (*r == '"')
                    *w++ = *r++;
                else
                    quoted_ = false;
                continue;
            }
            const int length = newlineLength(r, end);
            if (length == 0) { // the first byte of another character
                *w++ = *r++;
                continue;
            }
            if (quoted_) {
                std::memcpy(w, r, size_t(length));
                w += length;
                r += length;
                continue;
            }
            r += length;
            *w++ = CsvRows::kRowEnd;
            if (!endRow(w - start))
                return done(false);
            if (r < end)
                r += newlineLength(r, end);
            else
                swallow_ = true;
        }
        return done(true);
    }

    // The end of the text: a record without a line break of its own ends as if it had one.
    bool finish()
    {
        if (quoteAtEnd_)
            quoted_ = false;
        quoteAtEnd_ = false;
        if (!inRecord_)
            return true;
        if (quoted_)
            out_.append('\n');
        out_.append(CsvRows::kRowEnd);
        return endRow(out_.size());
    }

private:
    // Copies the bytes before the first that may be special, sixteen at a time while sixteen
    // are left (as many bytes as are read are written, and the room is the text's size); the
    // rest is left to the byte by byte copy.
    const char* copyPlain(const char* r, const char* end, char*& w) const
    {
#if defined(__SSE2__)
        const __m128i separator = _mm_set1_epi8(sep_);
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i belowBreaks = _mm_set1_epi8(0x09);
        const __m128i aboveBreaks = _mm_set1_epi8(0x0E);
        const __m128i lead2 = _mm_set1_epi8(char(0xC2));
        const __m128i lead3 = _mm_set1_epi8(char(0xE2));
        while (end - r >= 16) {
            const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(w), sixteen);
            const __m128i breaks = _mm_and_si128(_mm_cmpgt_epi8(sixteen, belowBreaks),
                                                 _mm_cmplt_epi8(sixteen, aboveBreaks));
            const __m128i marks = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi8(sixteen, separator), _mm_cmpeq_epi8(sixteen, quote)),
                _mm_or_si128(breaks, _mm_or_si128(_mm_cmpeq_epi8(sixteen, lead2),
                                                  _mm_cmpeq_epi8(sixteen, lead3))));
            const auto special = unsigned(_mm_movemask_epi8(marks));
            const int plain = special == 0 ? 16 : std::countr_zero(special);
            r += plain;
            w += plain;
            if (plain < 16)
                break;
        }
#endif
        return r;
    }

    // The row ends just before `rowEnd`, with its end byte.
    bool endRow(qsizetype rowEnd)
    {
        inRecord_ = false;
        quoted_ = false;
        if (!reader_.takeRow(table_, rowStart_, rowEnd, maxCells_))
            return false;
        rowStart_ = rowEnd;
        return true;
    }

    CsvReader& reader_;
    CsvRows::Table& table_;
    QByteArray& out_;
    const char sep_;
    const qsizetype maxCells_;
    bool special_[256] = {};
    qsizetype rowStart_ = 0;
    bool inRecord_ = false;
    bool quoted_ = false;
    bool quoteAtEnd_ = false; // the last piece ended with a quote inside quotes
    bool swallow_ = false;    // the last piece ended with a line break
};

CsvReader::Result CsvReader::importCSVFile(const QString& path, std::optional<CsvEncoding> encoding)
{
    structure_.clear();
    rows_.clear();
    columnsFound_ = 0;
    fileBytes_ = 0;
    readError_ = 0;
    if (stop_.load(std::memory_order_relaxed))
        return Stopped;
    OutsideFile file;
    switch (file.open(path, kMaxFileBytes)) {
    case OutsideFile::Ready:
        break;
    case OutsideFile::NotRegular:
        return NotAFile;
    case OutsideFile::TooLarge:
        fileBytes_ = file.size();
        return TooLarge;
    default:
        readError_ = file.error();
        return Unreadable;
    }
    fileBytes_ = file.size();
    Result result = Unreadable;
    try {
        result = readPieces(file, encoding);
    } catch (const std::bad_alloc&) {
        result = NoMemory;
    }
    if (result != Read) {
        structure_.clear();
        rows_.clear();
        rowCells_ = {};
    }
    return result;
}

CsvReader::Result CsvReader::readPieces(OutsideFile& file, std::optional<CsvEncoding> encoding)
{
    const auto readFailure = [this, &file](OutsideFile::Status status) {
        if (status != OutsideFile::TooLarge) {
            readError_ = file.error();
            return Unreadable;
        }
        fileBytes_ = std::max(fileBytes_, kMaxFileBytes + 1); // it grew while it was read
        return TooLarge;
    };
    // The first piece holds the byte-order mark whole.
    QByteArray piece;
    OutsideFile::Status status = file.read(piece, std::max<qsizetype>(pieceBytes_, 4));
    if (status != OutsideFile::Ready)
        return readFailure(status);
    const bool markLE = piece.startsWith(QByteArray("\xFF\xFE", 2));
    const bool markBE = piece.startsWith(QByteArray("\xFE\xFF", 2));
    CsvEncoding chosen = CsvEncoding::Utf8;
    if (!encoding)
        chosen = markLE ? CsvEncoding::Utf16LE : markBE ? CsvEncoding::Utf16BE : CsvEncoding::Utf8;
    else if (*encoding == CsvEncoding::Utf16LE || *encoding == CsvEncoding::Utf16BE)
        chosen = markBE ? CsvEncoding::Utf16BE : CsvEncoding::Utf16LE;
    else
        chosen = *encoding;
    if ((chosen == CsvEncoding::Utf16LE && markLE) || (chosen == CsvEncoding::Utf16BE && markBE))
        piece.remove(0, 2);
    encodingUsed_ = chosen;

    auto table = std::make_shared<CsvRows::Table>();
    // A UTF-8 file's cells and their end bytes take at most the file's bytes (a quote or a line
    // break each gives way to one end byte).
    table->bytes.reserve(qsizetype(std::min<qint64>(fileBytes_ + 16, kMaxFileBytes + 16)));
    adviseLargePages(table->bytes);
    const qsizetype maxCells =
        kCellAllowance + kCellsPerCharacter * qsizetype(std::max<qint64>(fileBytes_, 0));
    PieceDecoder decoder(chosen);
    SeparatorFinder finder;
    bool separatorKnown = separatorFound_;
    QList<QByteArray> waiting; // text read before the separator is known
    std::optional<RecordScanner> scanner;
    bool anyText = false;
    const auto scan = [&](QByteArrayView text) {
        if (!scanner) {
            const QChar sep = separatorChar(separator_);
            if (sep.isNull())
                return false;
            scanner.emplace(*this, *table, char(sep.unicode()), maxCells);
        }
        return scanner->feed(text);
    };
    for (;;) {
        if (stop_.load(std::memory_order_relaxed))
            return Stopped;
        const bool last = piece.isEmpty();
        std::optional<QByteArray> text = decoder.feed(piece, last);
        if (!text)
            return Undecodable;
        anyText = anyText || !text->isEmpty();
        if (!separatorKnown) {
            waiting.append(*text);
            if (finder.feed(*text) || last) {
                separatorKnown = true;
                if (finder.found() >= 0) {
                    separator_ = finder.found();
                    separatorFound_ = true;
                }
                for (const QByteArray& before : std::as_const(waiting))
                    if (!scan(before))
                        return scanner ? refusal_ : NoData;
                waiting.clear();
            }
        } else if (!text->isEmpty() && !scan(*text)) {
            return scanner ? refusal_ : NoData;
        }
        if (last)
            break;
        text.reset(); // the piece's bytes are its own again, and are read over
        status = file.read(piece, pieceBytes_);
        if (status != OutsideFile::Ready)
            return readFailure(status);
    }
    if (!anyText)
        return NoData;
    if (!scanner && !scan({}))
        return NoData;
    if (!scanner->finish())
        return refusal_;
    if (table->bytes.capacity() - table->bytes.size() > table->bytes.size() / 8)
        table->bytes.squeeze();
    rows_.table_ = std::move(table);
    rows_.cursorRow_ = -1;
    rowCells_ = {};
    return structure_.isEmpty() ? NoData : Read;
}

template <typename Found>
void CsvRows::forEachEnd(const char* bytes, qsizetype at, qsizetype end, Found found)
{
#if defined(__SSE2__)
    // Sixteen bytes at a time: the end bytes are those with all bits set but perhaps the lowest.
    const __m128i lowest = _mm_set1_epi8(1);
    const __m128i all = _mm_set1_epi8(char(0xFF));
    for (; end - at >= 16; at += 16) {
        const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        auto ends = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(sixteen, lowest), all)));
        for (; ends != 0; ends &= ends - 1)
            if (!found(at + std::countr_zero(ends)))
                return;
    }
#endif
    for (; at < end; ++at)
        if (uchar(bytes[at]) >= uchar(kRowEnd) && !found(at))
            return;
}

bool CsvReader::takeRow(CsvRows::Table& table, qsizetype rowStart, qsizetype rowEnd,
                        qsizetype maxCells)
{
    rowCells_.clear();
    const char* const bytes = table.bytes.constData();
    const qsizetype end = rowEnd;
    qsizetype start = rowStart;
    CsvRows::forEachEnd(bytes, rowStart, end, [&](qsizetype at) {
        rowCells_.emplace_back(bytes + start, at - start);
        start = at + 1;
        return true;
    });
    const qsizetype cells = qsizetype(rowCells_.size());
    columnsFound_ = std::max(columnsFound_, cells);
    if (cells > kMaxColumns) {
        refusal_ = TooManyColumns;
        return false;
    }
    const qsizetype width = std::max(cells, structure_.size());
    if (width * (table.rows + 1) > maxCells) {
        refusal_ = TooManyCells;
        return false;
    }
    if (table.rows % CsvRows::kRowsPerMark == 0)
        table.marks.push_back(rowStart);
    ++table.rows;
    if (structure_.size() == 0) {
        for (qsizetype i = 0; i < cells; ++i)
            structure_.append({QStringLiteral("Field %1").arg(i),
                               i == 0 ? FieldType::Main : typeForUtf8Cell(rowCells_[i])});
        return true;
    }
    // Earlier rows are shorter now: their cells past the end read as empty.
    while (cells > structure_.size()) {
        const qsizetype column = structure_.size();
        structure_.append(
            {QStringLiteral("Field %1").arg(column + 1), typeForUtf8Cell(rowCells_[column])});
    }
    // Most rows hold no line break: their cells are then told apart by their length alone.
    const bool mayBreak = mayBreakLines(bytes + rowStart, bytes + rowEnd);
    for (qsizetype i = 0; i < cells; ++i)
        if (structure_[i].type == FieldType::SmallText &&
            typeForUtf8Cell(rowCells_[i], mayBreak) == FieldType::LargeText)
            structure_[i].type = FieldType::LargeText;
    return true;
}

// --- CsvRows -----------------------------------------------------------------------------------

CsvRows::CsvRows(std::initializer_list<QStringList> rows)
{
    for (const QStringList& row : rows)
        append(row);
}

bool CsvRows::seek(qsizetype row) const
{
    if (row < 0 || row >= size())
        return false;
    if (row == cursorRow_)
        return true;
    const char* const bytes = table_->bytes.constData();
    const qsizetype end = table_->bytes.size();
    qsizetype start = 0;
    if (cursorRow_ >= 0 && row == cursorRow_ + 1) {
        start = cursorCells_.back();
    } else {
        start = table_->marks[size_t(row / kRowsPerMark)];
        for (qsizetype skip = row % kRowsPerMark; skip > 0; --skip) {
            const void* found = std::memchr(bytes + start, uchar(kRowEnd), size_t(end - start));
            start = static_cast<const char*>(found) - bytes + 1;
        }
    }
    cursorCells_.clear();
    cursorCells_.push_back(start);
    forEachEnd(bytes, start, end, [&](qsizetype at) {
        cursorCells_.push_back(at + 1);
        return bytes[at] != kRowEnd;
    });
    cursorRow_ = row;
    return true;
}

qsizetype CsvRows::cellCount(qsizetype row) const
{
    return seek(row) ? qsizetype(cursorCells_.size()) - 1 : 0;
}

QByteArrayView CsvRows::utf8(qsizetype row, qsizetype column) const
{
    if (column < 0 || column >= cellCount(row))
        return {};
    const qsizetype start = cursorCells_[size_t(column)];
    return QByteArrayView(table_->bytes.constData() + start,
                          cursorCells_[size_t(column) + 1] - 1 - start);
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
    if (table_->rows % kRowsPerMark == 0)
        table_->marks.push_back(table_->bytes.size());
    ++table_->rows;
    // A row holds one cell at least; an empty list is a row of one empty cell.
    for (qsizetype i = 0; i < std::max<qsizetype>(row.size(), 1); ++i) {
        if (i < row.size())
            table_->bytes += row.at(i).toUtf8();
        table_->bytes += i + 1 < row.size() ? kCellEnd : kRowEnd;
    }
}

qsizetype CsvRows::memoryBytes() const
{
    if (!table_)
        return 0;
    return table_->bytes.capacity() + qsizetype(table_->marks.capacity() * sizeof(qsizetype));
}
