#pragma once

#include "MergeCopies.h"
#include "StructureMapping.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

class DatabaseDocument;
class MergeResolver;

// The groups the merged copy carries from each side, chosen by their dates: smart-group rules
// follow the fields' new IDs, plain groups' members the records' new IDs once they are written.
class MergedGroups {
public:
    // `records`: those going into the merged copy, in the order they are written. False when
    // the user cancelled.
    bool choose(const MergeCopies& copies, const QList<StructureMapping::FieldMapEntry>& hereMap,
                const QList<StructureMapping::FieldMapEntry>& otherMap,
                const QList<MergedRecord>& records, const MergeResolver& resolver);
    // `written`: the merged copy's records, those made from `records` last and in their order.
    void followWrittenRecords(const QList<MergedRecord>& records, const RecordList& written);
    // False when the merged copy refused a group.
    bool write(DatabaseDocument& merged) const;

private:
    struct CarriedGroup {
        QString name;
        bool smart = false;
        int match = 0;
        QList<SmartRule> rules;
        QList<GroupMember> members;
        QList<bool> translated;
        QHash<qint64, QList<qsizetype>> pending; // old record ID -> untranslated members
    };

    static std::optional<CarriedGroup> carry(const GroupEntry& group, const DBManager& copy,
                                             const QList<StructureMapping::FieldMapEntry>& map);
    static bool create(DatabaseDocument& merged, const QList<CarriedGroup>& groups);

    QList<CarriedGroup> here_;
    QList<CarriedGroup> other_;
};
