#pragma once

#include "FieldDefinition.h"
#include "FieldType.h"
#include "RecordDict.h"

#include <QList>
#include <QString>
#include <QVariant>

// What the tests of listing, searching and sorting records make their fixtures of.
namespace ListedRecords {

inline FieldDefinition field(qint64 id, FieldType type, const QVariant& structure = QVariantList{})
{
    FieldDefinition f;
    f.id = id;
    f.name = QStringLiteral("F%1").arg(id);
    f.type = type;
    f.structure = structure;
    f.index = id;
    return f;
}

inline QList<qint64> ids(const RecordList& records)
{
    QList<qint64> list;
    for (const RecordPtr& record : records)
        list.append(record->recId);
    return list;
}

} // namespace ListedRecords
