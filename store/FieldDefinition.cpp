/*
 * Reads a field's FS options by type and turns a field into a keyed map and back. The option
 * readers look only at the first element of the FS list, so an empty list gives each its default.
 * toMap and fromMap use the same seven keys, so a map written by one reads back through the other.
 */
#include "FieldDefinition.h"

#include "FieldDisplayText.h"
#include "SQLiteHelper.h"

#include <cstdlib>

namespace {
const QString kID = QStringLiteral("ID");
const QString kNM = QStringLiteral("NM");
const QString kFT = QStringLiteral("FT");
const QString kFS = QStringLiteral("FS");
const QString kINDX = QStringLiteral("INDX");
const QString kLVCOL = QStringLiteral("LVCOL");
const QString kADJ = QStringLiteral("ADJ");
} // namespace

QString FieldDefinition::columnName() const
{
    return SQLiteHelper::fieldColumn(id);
}

QStringList FieldDefinition::chooseItems() const
{
    QStringList items;
    for (const QVariant& item : structure.toList())
        items.append(item.toString());
    return items;
}

namespace {
// An empty list gives an invalid QVariant, which each caller reads as its default: no height,
// false, or a kept full-resolution copy.
QVariant firstOption(const QVariant& structure)
{
    const QVariantList list = structure.toList();
    return list.isEmpty() ? QVariant() : list.first();
}
} // namespace

LargeTextOptions FieldDefinition::largeTextOptions() const
{
    const QVariant height = firstOption(structure);
    // Only a present first option becomes a height; one that is no number reads as 0.
    return {height.isValid() ? std::optional<double>(height.toDouble()) : std::nullopt};
}

DateOptions FieldDefinition::dateOptions() const
{
    return {firstOption(structure).toBool()};
}

PictureOptions FieldDefinition::pictureOptions() const
{
    // The flag is inverted: a true first option means no full-resolution copy, so a missing or
    // false one keeps it.
    return {!firstOption(structure).toBool()};
}

CheckboxOptions FieldDefinition::checkboxOptions() const
{
    return {checkboxCaption(structure)};
}

QVariantMap FieldDefinition::toMap() const
{
    return {{kID, id},        {kNM, name},    {kFT, fieldTypeCode(type)},
            {kFS, structure}, {kINDX, index}, {kLVCOL, listViewColumn},
            {kADJ, adjacent}};
}

FieldDefinition FieldDefinition::fromMap(const QVariantMap& map)
{
    FieldDefinition d;
    d.id = map.value(kID).toLongLong();
    d.name = map.value(kNM).toString();
    d.type = FieldType(map.value(kFT).toInt());
    // A missing FS becomes an empty list rather than an invalid variant, so firstOption and
    // chooseItems find no options.
    d.structure = map.value(kFS, QVariantList{});
    d.index = map.value(kINDX).toLongLong();
    d.listViewColumn = map.value(kLVCOL).toLongLong();
    d.adjacent = map.value(kADJ).toLongLong();
    return d;
}

// Worked values: w 120 hidden gives -120, w 0 hidden gives -1, w -120 hidden stays -120; w -120
// shown gives 120, w -1 shown gives 0.
qint64 FieldDefinition::listViewColumnFor(qint64 w, bool hidden)
{
    return hidden ? (w == 0 ? -1 : -std::abs(w)) : (w == -1 ? 0 : std::abs(w));
}
