#include "RecordMailBody.h"

#include "FieldType.h"
#include "FieldValueText.h"
#include "RecordListColumns.h"
#include "ValueConversions.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

CsvEncoding MailOptions::encoding() const
{
    return encodingTag >= 0 && encodingTag <= 4 ? CsvEncodings::fromTag(encodingTag)
                                                : CsvEncoding::Utf8;
}

namespace RecordMailBody {

namespace {

QString formattedSeconds(const QVariant& seconds, const QString& format)
{
    const QString text = seconds.toString();
    if (text.isEmpty())
        return {};
    return QLocale().toString(FieldValueText::dateTimeFromSeconds(text.toDouble()), format);
}

const QString kDateFormat = QStringLiteral("d MMMM yyyy");
const QString kTimeFormat = QStringLiteral("HH:mm");

} // namespace

QString valueText(const FieldDefinition& field, const RecordDict& record,
                  const MailOptions& options, const QString& imagesFolder, Picture* picture)
{
    const QVariant value = record.value(field.id);
    switch (field.type) {
    case FieldType::Date:
        return formattedSeconds(value, kDateFormat);
    case FieldType::Time:
        return formattedSeconds(value, kTimeFormat);
    case FieldType::DateTime: {
        const QVariantList pair = value.toList();
        return formattedSeconds(pair.value(0), kDateFormat) + QLatin1Char(' ') +
               formattedSeconds(pair.value(1), kTimeFormat);
    }
    case FieldType::Image: {
        const qint64 imageId = value.toLongLong();
        if (!options.images || imageId <= 0)
            return {};
        const QString number = QString::number(imageId);
        const QString full = QDir(imagesFolder).filePath(number + QStringLiteral("_FR"));
        Picture named;
        if (options.fullSize && QFileInfo::exists(full)) {
            named = {number + QStringLiteral("_FR.tiff"), full};
        } else {
            named = {number + QStringLiteral(".jpeg"), QDir(imagesFolder).filePath(number)};
        }
        if (picture)
            *picture = named;
        return named.name;
    }
    case FieldType::Choose: {
        bool ok = false;
        const qint64 index = value.toLongLong(&ok);
        const QStringList items = field.chooseItems();
        return ok && index >= 0 && index < items.size() ? items.at(index) : QString();
    }
    case FieldType::Checkbox:
        return ValueConversions::boolNumberFromString(value.toString())
                   ? RecordListColumns::checkboxCaption(field.structure)
                   : QString();
    case FieldType::Password:
        return options.passwords ? FieldValueText::passwordText(value) : QString();
    case FieldType::Number:
    case FieldType::Calculation:
        return ValueConversions::numberText(value.toString());
    case FieldType::NumberPair: {
        const QVariantList pair = value.toList();
        return pair.size() == 2
                   ? pair.at(0).toString() + QStringLiteral(", ") + pair.at(1).toString()
                   : QString();
    }
    default:
        return value.toString();
    }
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
            if (!alwaysWritten && !record->contains(field.id))
                continue;
            Picture picture;
            const QString text = valueText(field, *record, options, imagesFolder, &picture);
            body.text += field.name + QStringLiteral(": ") + text + QLatin1Char('\n');
            if (!picture.name.isEmpty())
                body.pictures.append(picture);
        }
        body.text += QStringLiteral("\n\n");
    }
    return body;
}

QString recordPdfName(int number)
{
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
