/*
 * Builds the entries of a record to add or change, each a definition and a value, and turns them
 * to and from a two-key map (RS, RV). Picture values are packed as lists of one or two images and
 * read back from them. The two time entries are made from a bare definition holding only their
 * type, and toMap writes that type alone for them.
 */
#include "FieldValue.h"

#include "FieldType.h"

#include <QPixmap>

namespace {
const QString kRS = QStringLiteral("RS");
const QString kRV = QStringLiteral("RV");

// A default definition with only its type set; the two time entries need nothing else.
FieldDefinition timeDefinition(FieldType type)
{
    FieldDefinition d;
    d.type = type;
    return d;
}
} // namespace

FieldValue FieldValue::creationTime(double seconds)
{
    return {timeDefinition(FieldType::CreationTime), seconds};
}

FieldValue FieldValue::modificationTime(double seconds)
{
    return {timeDefinition(FieldType::ModificationTime), seconds};
}

QVariant FieldValue::pictureValue(const QImage& picture, const QImage& fullResolution)
{
    QVariantList list{QVariant::fromValue(picture)};
    // A null full-resolution image is left out, so the list has one element rather than a null
    // second one.
    if (!fullResolution.isNull())
        list.append(QVariant::fromValue(fullResolution));
    return list;
}

QImage FieldValue::pictureAt(const QVariant& value, int position)
{
    if (value.typeId() != QMetaType::QVariantList)
        return {};
    const QVariantList list = value.toList();
    if (position < 0 || position >= list.size())
        return {};
    const QVariant& element = list.at(position);
    if (element.typeId() == QMetaType::QImage)
        return element.value<QImage>();
    if (element.typeId() == QMetaType::QPixmap)
        return element.value<QPixmap>().toImage();
    return {};
}

QVariantMap FieldValue::toMap() const
{
    QVariantMap rs;
    // For the two time types only the type code is written under FT; any other definition writes
    // its full map.
    if (definition.type == FieldType::CreationTime ||
        definition.type == FieldType::ModificationTime)
        rs.insert(QStringLiteral("FT"), fieldTypeCode(definition.type));
    else
        rs = definition.toMap();
    return {{kRS, rs}, {kRV, value}};
}

FieldValue FieldValue::fromMap(const QVariantMap& map)
{
    return {FieldDefinition::fromMap(map.value(kRS).toMap()), map.value(kRV)};
}
