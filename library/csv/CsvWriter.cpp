#include "CsvWriter.h"

#include "FieldDisplayText.h"
#include "FieldType.h"

#include <QSaveFile>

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

// Pieces are converted one by one; after a "Continue Anyway" every piece of the file is
// converted with loss, without asking again.
class PieceSink {
public:
    PieceSink(QIODevice& file, CsvEncoding encoding, const CsvWriter::EncodingQuestion& ask)
        : file_(file), encoding_(encoding), ask_(ask)
    {
    }
    ~PieceSink() { flush(); }

    bool put(const QString& piece)
    {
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
        if (buffer_.size() >= kFlushBytes)
            flush();
        return true;
    }
    void putRaw(const QByteArray& bytes) { buffer_ += bytes; }
    void flush()
    {
        if (!buffer_.isEmpty())
            file_.write(buffer_);
        buffer_.clear();
    }

private:
    QIODevice& file_;
    CsvEncoding encoding_;
    const CsvWriter::EncodingQuestion& ask_;
    QByteArray buffer_;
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
    if (value.contains(QLatin1Char('"')))
        return enclosed(QString(value).replace(QStringLiteral("\""), QStringLiteral("\"\"")));
    if (hasNewline(value) || value.contains(QLatin1Char(',')))
        return enclosed(value);
    return value;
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
    if (encoding == CsvEncoding::Utf16LE)
        sink.putRaw(QByteArray("\xFF\xFE", 2));

    // The fields that have a column, with whether a separator goes before each.
    QList<std::pair<const FieldDefinition*, bool>> columns;
    for (qsizetype position = 0; position < structure.size(); ++position)
        if (hasColumn(structure.at(position).type))
            columns.append({&structure.at(position), position != 0});

    const QString separator = QStringLiteral(",");
    const QString lineEnd = QStringLiteral("\n");
    if (hasFieldLabels) {
        for (const auto& [field, separated] : columns)
            if ((separated && !sink.put(separator)) || !sink.put(quotedLabel(field->name)))
                return StoppedAtEncoding;
        if (!sink.put(lineEnd))
            return StoppedAtEncoding;
    }
    for (qsizetype done = 0; done < records.size(); ++done) {
        if (progress && done % kRecordsPerReport == 0 && !progress(done, records.size()))
            return Stopped;
        const RecordPtr& record = records.at(done);
        if (!record)
            continue;
        for (const auto& [field, separated] : columns) {
            const QString text = valueText(*field, record->value(field->id), exportPasswords);
            if ((separated && !sink.put(separator)) || !sink.put(quotedValue(text)))
                return StoppedAtEncoding;
        }
        if (!sink.put(lineEnd))
            return StoppedAtEncoding;
    }
    return Written;
}
