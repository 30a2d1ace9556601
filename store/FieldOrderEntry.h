#pragma once

#include <QList>
#include <QVariantMap>

// One field's place in a new order: its ID (-1 for the field being added), its position from
// 1 and the ID of the field sharing its row (0 none, -1 the field being added).
struct FieldOrderEntry {
    qint64 id = 0;       // ID
    qint64 index = 0;    // INDX
    qint64 adjacent = 0; // ADJ

    QVariantMap toMap() const;
    // Numbers and decimal texts are both accepted ("-1" or -1).
    static FieldOrderEntry fromMap(const QVariantMap& map);

    bool operator==(const FieldOrderEntry& other) const = default;
};

using FieldOrder = QList<FieldOrderEntry>;
