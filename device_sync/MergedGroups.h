#pragma once

#include "MergeCopies.h"
#include "SmartGroupStore.h"
#include "StructureMapping.h"

#include <QList>
#include <QString>

#include <optional>

class DatabaseDocument;
class MergeResolver;

// The groups the merged copy carries from each side, chosen by their dates: smart-group rules
// follow the fields' new IDs, plain groups' members their records into the merged copy.
class MergedGroups {
public:
    // `records`: those going into the merged copy, in the order they are written; `partners`:
    // each record's partner in the other copy. False when the user cancelled.
    bool choose(const MergeCopies& copies, const QList<StructureMapping::FieldMapEntry>& hereMap,
                const QList<StructureMapping::FieldMapEntry>& otherMap,
                const QList<MergedRecord>& records, const RecordPartners& partners,
                const MergeResolver& resolver);
    // `written`: the merged copy's records, those made from `records` last and in their order.
    void followWrittenRecords(const QList<MergedRecord>& records, const RecordList& written);
    // This computer's groups first, then the other side's, each in its own order. False when
    // the merged copy refused a group.
    bool write(DatabaseDocument& merged) const;

private:
    struct CarriedGroup {
        QString name;
        bool smart = false;
        int match = 0;
        QList<SmartRule> rules;
        QList<qsizetype> members; // positions in the merged records
    };

    static std::optional<CarriedGroup> carry(const GroupEntry& group, const SmartGroupStore& copy,
                                             const QList<StructureMapping::FieldMapEntry>& map);

    QList<CarriedGroup> here_;
    QList<CarriedGroup> other_;
    RecordList written_; // by position in the merged records
};
