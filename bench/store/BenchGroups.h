#pragma once

// Groups the benchmarks add to a bundle of cardexo-make-bundle.
#include "DBManager.h"

#include <QString>

namespace benchgroups {

// A rule on the field of that label, for the field's own type.
inline SmartRule ruleOn(const DBManager& db, const QString& label, int op, const QVariant& value)
{
    for (const FieldDefinition& field : db.structure().dbStructure()) {
        if (field.name == label)
            return SmartRule{field.id, fieldTypeCode(field.type), op, value};
    }
    return SmartRule::defaultRule();
}

// `count` plain groups "Group 1" … of up to `members` records each, every count-th record.
inline bool addPlainGroups(DBManager& db, int count, qsizetype members)
{
    const RecordList& records = db.records().dbData();
    for (int g = 0; g < count; ++g) {
        RecordList group;
        for (qsizetype k = g; k < records.size() && group.size() < members; k += count)
            group.append(records.at(k));
        if (!db.plainGroups().createGroup(QStringLiteral("Group %1").arg(g + 1), group, g))
            return false;
    }
    return true;
}

} // namespace benchgroups
