#pragma once

#include <QList>
#include <QVariant>
#include <QVariantMap>

// One stored member of a plain group.
struct GroupMember {
    qint64 recordId = 0;     // `i`: the record's RECID
    double creationTime = 0; // `d`: the record's creation time, seconds since 1970

    bool operator==(const GroupMember&) const = default;

    QVariantMap toMap() const;
    static GroupMember fromMap(const QVariantMap& map);
};

// One row of the reorder sheet: a group named `t` that stood at position `n` before the move.
struct GroupOrderEntry {
    QString name;      // `t`
    qint64 position{}; // `n`

    QVariantMap toMap() const;
    static GroupOrderEntry fromMap(const QVariantMap& map);
};
