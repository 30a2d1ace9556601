#pragma once

#include <QList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

// Lists of fixed-shape records in their stored form: a list of maps.
namespace VariantLists {

// Entries that are not maps are skipped.
template <typename Record> QList<Record> fromVariant(const QVariant& list)
{
    QList<Record> records;
    const QVariantList items = list.toList();
    records.reserve(items.size());
    for (const QVariant& item : items) {
        if (item.typeId() == QMetaType::QVariantMap)
            records.append(Record::fromMap(item.toMap()));
    }
    return records;
}

template <typename Record> QVariantList toVariant(const QList<Record>& records)
{
    QVariantList list;
    list.reserve(records.size());
    for (const Record& record : records)
        list.append(record.toMap());
    return list;
}

} // namespace VariantLists
