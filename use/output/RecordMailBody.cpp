/*
 * Builds the plain-text body of a mail of records and the pictures to attach to it. build walks
 * each record's fields in structure order and writes one "name: value" line per field through
 * valueText, which also reports the picture file for a picture field; a separator line stands for
 * separator fields. The other functions give the attachment file names.
 */
#include "RecordMailBody.h"

#include "FieldDisplayText.h"
#include "FieldType.h"

#include <QDir>
#include <QFileInfo>

CsvEncoding MailOptions::encoding() const
{
    // Tags 0 to 4 go through CsvEncodings::fromTag, and any other tag falls back to UTF-8.
    return encodingTag >= 0 && encodingTag <= 4 ? CsvEncodings::fromTag(encodingTag)
                                                : CsvEncoding::Utf8;
}

namespace RecordMailBody {

QString valueText(const FieldDefinition& field, const RecordDict& record,
                  const MailOptions& options, const QString& imagesFolder, Picture* picture)
{
    const QVariant value = record.value(field.id);
    if (field.type != FieldType::Image)
        return displayText(field, value, TextPurpose::Mail, {.passwords = options.passwords});
    const qint64 imageId = value.toLongLong();
    // An empty text leaves *picture unset, so build attaches nothing for this field.
    if (!options.images || imageId <= 0)
        return {};
    const QString number = QString::number(imageId);
    const QString full = QDir(imagesFolder).filePath(number + QStringLiteral("_FR"));
    Picture named;
    // Picture 123 is attached as "123_FR.tiff" from folder/123_FR when full size is asked for and
    // that file exists, and otherwise as "123.jpeg" from folder/123.
    if (options.fullSize && QFileInfo::exists(full)) {
        named = {number + QStringLiteral("_FR.tiff"), full};
    } else {
        named = {number + QStringLiteral(".jpeg"), QDir(imagesFolder).filePath(number)};
    }
    if (picture)
        *picture = named;
    return named.name;
}

Body build(const RecordList& records, const FieldStructure& structure, const MailOptions& options,
           const QString& imagesFolder)
{
    Body body;
    for (const RecordPtr& record : records) {
        if (!record)
            continue;
        for (const FieldDefinition& field : structure) {
            if (field.type == FieldType::Separator || field.type == FieldType::FixedSeparator) {
                body.text += QStringLiteral("_____\n");
                continue;
            }
            // A field of a plain kind without a stored value has no line.
            const bool alwaysWritten =
                field.type == FieldType::Main || field.type == FieldType::Date ||
                field.type == FieldType::Time || field.type == FieldType::DateTime ||
                field.type == FieldType::Image || field.type == FieldType::Choose ||
                field.type == FieldType::Checkbox || field.type == FieldType::Password;
            // Kinds in the list are written even without a value, such as "Name: ", while other
            // kinds need a stored key.
            if (!alwaysWritten && !record->contains(field.id))
                continue;
            Picture picture;
            const QString text = valueText(field, *record, options, imagesFolder, &picture);
            body.text += field.name + QStringLiteral(": ") + text + QLatin1Char('\n');
            // Only a picture whose name was set is added to the attachments.
            if (!picture.name.isEmpty())
                body.pictures.append(picture);
        }
        // After the last field's newline, this adds two empty lines between records.
        body.text += QStringLiteral("\n\n");
    }
    return body;
}

QString recordPdfName(int number)
{
    // Record 3 gives "record 3.pdf".
    return QStringLiteral("record %1.pdf").arg(number);
}

QString listPdfName()
{
    return QStringLiteral("record list.pdf");
}

QString csvName()
{
    return QStringLiteral("csvmail.csv");
}

} // namespace RecordMailBody
