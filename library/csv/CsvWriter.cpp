#include "CsvWriter.h"

#include "FieldDisplayText.h"
#include "FieldType.h"

#include <QByteArrayView>
#include <QSaveFile>

#include <optional>

namespace {

constexpr qsizetype kFlushBytes = 1 << 16;
// Records between two progress reports: often enough for the bar, rarely enough to cost nothing.
constexpr qsizetype kRecordsPerReport = 512;

bool isNewline(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

bool hasNewline(const QString& text)
{
    for (const QChar c : text)
        if (isNewline(c))
            return true;
    return false;
}

QString enclosed(QString text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Appends a value as it stands in the file: enclosed in quotes, its own doubled, when it holds
// a quote, a comma or a line break.
void appendValue(QString& into, const QString& value)
{
    if (value.contains(QLatin1Char('"'))) {
        into += QLatin1Char('"');
        for (const QChar c : value) {
            if (c == QLatin1Char('"'))
                into += c;
            into += c;
        }
        into += QLatin1Char('"');
    } else if (hasNewline(value) || value.contains(QLatin1Char(','))) {
        into += QLatin1Char('"');
        into += value;
        into += QLatin1Char('"');
    } else {
        into += value;
    }
}

// A stored text of plain ASCII, appended as appendValue() would append it once decoded; false
// (nothing appended) for any other byte. One that needs quotes goes the long way.
bool appendAsciiValue(QString& into, QByteArrayView bytes)
{
    bool plain = true;
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
        if (c == '"' || c == ',' || (c >= 0x0A && c <= 0x0D))
            plain = false;
    }
    if (plain)
        into += QLatin1StringView(bytes.data(), bytes.size());
    else
        appendValue(into, QLatin1StringView(bytes.data(), bytes.size()).toString());
    return true;
}

// The types whose value is written as the text stored.
bool writtenAsStored(FieldType type)
{
    switch (type) {
    case FieldType::Main:
    case FieldType::SmallText:
    case FieldType::LargeText:
    case FieldType::Email:
    case FieldType::Link:
    case FieldType::Phone:
        return true;
    default:
        return false;
    }
}

// A row's pieces are gathered as text and converted at once at the end of the row. A row with no
// exact form is converted again piece by piece: the question comes at the piece that has none,
// with the file holding what came before it, and after a "Continue Anyway" every piece of the
// file is converted with loss, without asking again.
class PieceSink {
public:
    PieceSink(QIODevice& file, CsvEncoding encoding, const CsvWriter::EncodingQuestion& ask)
        : file_(file), encoding_(encoding), ask_(ask)
    {
    }
    ~PieceSink() { flush(); }

    void add(QStringView piece)
    {
        row_ += piece;
        ends_.append(row_.size());
    }
    void add(QChar c)
    {
        row_ += c;
        ends_.append(row_.size());
    }
    void addValue(const QString& value)
    {
        appendValue(row_, value);
        ends_.append(row_.size());
    }
    bool addAsciiValue(QByteArrayView bytes)
    {
        if (!appendAsciiValue(row_, bytes))
            return false;
        ends_.append(row_.size());
        return true;
    }
    // False when a piece had no exact form and the user stopped.
    bool endRow()
    {
        bool ok = true;
        if (lossy_) {
            buffer_ += CsvEncodings::encodeLossy(row_, encoding_);
        } else if (const std::optional<QByteArray> bytes =
                       CsvEncodings::encodeExact(row_, encoding_)) {
            buffer_ += *bytes;
        } else {
            ok = putPieces();
        }
        row_.resize(0); // keeps the room for the next row
        ends_.resize(0);
        if (buffer_.size() >= kFlushBytes)
            flush();
        return ok;
    }
    void putRaw(const QByteArray& bytes) { buffer_ += bytes; }
    void flush()
    {
        if (!buffer_.isEmpty())
            file_.write(buffer_);
        buffer_.clear();
    }

private:
    bool putPieces()
    {
        qsizetype from = 0;
        for (const qsizetype to : std::as_const(ends_)) {
            const QString piece = row_.mid(from, to - from);
            from = to;
            if (lossy_) {
                buffer_ += CsvEncodings::encodeLossy(piece, encoding_);
            } else if (const std::optional<QByteArray> bytes =
                           CsvEncodings::encodeExact(piece, encoding_)) {
                buffer_ += *bytes;
            } else {
                flush(); // the question may take long: the file holds what came before
                if (!ask_ || !ask_())
                    return false;
                lossy_ = true;
                buffer_ += CsvEncodings::encodeLossy(piece, encoding_);
            }
        }
        return true;
    }

    QIODevice& file_;
    CsvEncoding encoding_;
    const CsvWriter::EncodingQuestion& ask_;
    QByteArray buffer_;
    QString row_;
    QList<qsizetype> ends_;
    bool lossy_ = false;
};

} // namespace

bool CsvWriter::hasColumn(FieldType type)
{
    return fieldTypeTraits(type).hasCsvColumn;
}

QString CsvWriter::quotedLabel(const QString& label)
{
    if (label.contains(QLatin1Char('"')))
        return enclosed(QString(label).replace(QStringLiteral("\""), QStringLiteral("\"\"")));
    if (label.contains(QLatin1Char('\n')) || label.contains(QLatin1Char(',')))
        return enclosed(label);
    return label;
}

QString CsvWriter::quotedValue(const QString& value)
{
    QString quoted;
    appendValue(quoted, value);
    return quoted;
}

QString CsvWriter::valueText(const FieldDefinition& field, const QVariant& value,
                             bool exportPasswords)
{
    return displayText(field, value, TextPurpose::Csv, {.passwords = exportPasswords});
}

int CsvWriter::createCSVToFile(const QString& path, const FieldStructure& structure,
                               bool hasFieldLabels, bool exportPasswords, const RecordList& records,
                               CsvEncoding encoding,
                               const EncodingQuestion& askUserAboutEncodingError,
                               const Progress& progress)
{
    // Written beside the file and put in its place at the end: a stopped export leaves the
    // earlier file, or none, never a part.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return CannotOpen;
    const int result = writeRows(file, structure, hasFieldLabels, exportPasswords, records,
                                 encoding, askUserAboutEncodingError, progress);
    if (result != Written)
        return result;
    return file.commit() ? Written : CannotOpen;
}

int CsvWriter::writeRows(QIODevice& file, const FieldStructure& structure, bool hasFieldLabels,
                         bool exportPasswords, const RecordList& records, CsvEncoding encoding,
                         const EncodingQuestion& askUserAboutEncodingError,
                         const Progress& progress)
{
    PieceSink sink(file, encoding, askUserAboutEncodingError);
    const SteadyTimeZone zone; // a file's dates read in one zone
    if (encoding == CsvEncoding::Utf16LE)
        sink.putRaw(QByteArray("\xFF\xFE", 2));

    // The fields that have a column, with whether a separator goes before each.
    QList<std::pair<const FieldDefinition*, bool>> columns;
    for (qsizetype position = 0; position < structure.size(); ++position)
        if (hasColumn(structure.at(position).type))
            columns.append({&structure.at(position), position != 0});

    const QChar separator = QLatin1Char(',');
    const QChar lineEnd = QLatin1Char('\n');
    if (hasFieldLabels) {
        for (const auto& [field, separated] : columns) {
            if (separated)
                sink.add(separator);
            sink.add(quotedLabel(field->name));
        }
        sink.add(lineEnd);
        if (!sink.endRow())
            return StoppedAtEncoding;
    }
    // Each record's values are found in one pass over it.
    QList<qint64> fieldIds;
    QList<bool> asStored;
    for (const auto& column : std::as_const(columns)) {
        fieldIds.append(column.first->id);
        asStored.append(writtenAsStored(column.first->type));
    }
    QList<qsizetype> offsets;
    for (qsizetype done = 0; done < records.size(); ++done) {
        if (progress && done % kRecordsPerReport == 0 && !progress(done, records.size()))
            return Stopped;
        const RecordPtr& record = records.at(done);
        if (!record)
            continue;
        record->locateValues(fieldIds, offsets);
        for (qsizetype c = 0; c < columns.size(); ++c) {
            const auto& [field, separated] = columns.at(c);
            if (separated)
                sink.add(separator);
            if (asStored.at(c)) {
                const std::optional<QByteArrayView> text = record->utf8TextAt(offsets.at(c), false);
                if (text && sink.addAsciiValue(*text))
                    continue;
            }
            sink.addValue(
                valueText(*field, record->valueAt(offsets.at(c), field->id), exportPasswords));
        }
        sink.add(lineEnd);
        if (!sink.endRow())
            return StoppedAtEncoding;
    }
    return Written;
}
