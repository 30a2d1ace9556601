#pragma once

#include "RecordDict.h"

#include <QString>
#include <QVariantList>

// One group. The store keeps two lists of these in step: the groups as stored (members as
// {i, d} maps or smart rules in `stored`) and the groups as handed out (member records in
// `records`).
struct GroupEntry {
    QString name;        // t
    qint64 position = 0; // n
    bool smart = false;  // s
    int match = 0;       // m: 0 every rule must match, 1 any rule
    QVariantList stored; // a, as stored
    RecordList records;  // a, as handed out
};

using GroupList = QList<GroupEntry>;
