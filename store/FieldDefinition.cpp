#include "FieldDefinition.h"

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

QVariantMap FieldDefinition::toMap() const
{
    return {{kID, id},        {kNM, name},    {kFT, type},
            {kFS, structure}, {kINDX, index}, {kLVCOL, listViewColumn},
            {kADJ, adjacent}};
}

FieldDefinition FieldDefinition::fromMap(const QVariantMap& map)
{
    FieldDefinition d;
    d.id = map.value(kID).toLongLong();
    d.name = map.value(kNM).toString();
    d.type = map.value(kFT).toInt();
    d.structure = map.value(kFS, QVariantList{});
    d.index = map.value(kINDX).toLongLong();
    d.listViewColumn = map.value(kLVCOL).toLongLong();
    d.adjacent = map.value(kADJ).toLongLong();
    return d;
}

qint64 FieldDefinition::listViewColumnFor(qint64 w, bool hidden)
{
    return hidden ? (w == 0 ? -1 : -std::abs(w)) : (w == -1 ? 0 : std::abs(w));
}
