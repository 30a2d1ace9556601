#pragma once

#include "GroupMember.h"
#include "RecordDict.h"
#include "SmartRule.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>

// One group. The store keeps two lists of these in step, by position: the groups as stored
// (`members` of a plain group or `rules` of a smart one, as the `groups` row holds them) and the
// groups as handed out (the member records in `records`).
struct GroupEntry {
    QString name;               // t
    qint64 position = 0;        // n: index in both lists and the row's `id`
    bool smart = false;         // s
    int match = 0;              // m: 0 every rule must match, any other value any rule
    QList<GroupMember> members; // a as stored, plain group
    QList<SmartRule> rules;     // a as stored, smart group
    RecordList records;         // a as handed out: the store's own records

    // The stored list: members of a plain group, rules of a smart one.
    QVariantList storedList() const;
    // {t, n, a, s, m} with the stored list as `a`.
    QVariantMap toMap() const;

    bool operator==(const GroupEntry& other) const = default;
};

using GroupList = QList<GroupEntry>;
