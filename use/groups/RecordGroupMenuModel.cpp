/*
 * Builds the Group menu's items without widgets. It first gathers the IDs of the selected records.
 * Then, for each plain group, it counts how many of those IDs appear among the group's records and
 * turns that count into the item's check state.
 */
#include "RecordGroupMenuModel.h"

#include <QCoreApplication>
#include <QSet>

namespace RecordGroupMenuModel {

QList<RecordGroupMenuItem> items(const GroupList& groups, const RecordList& selected)
{
    QList<RecordGroupMenuItem> items;
    items.append({QCoreApplication::translate("GroupCommands", "None"), kNoneTag, Qt::Unchecked});
    QSet<qint64> selectedIds;
    selectedIds.reserve(selected.size());
    for (const RecordPtr& record : selected)
        selectedIds.insert(record->recId);
    for (int i = 0; i < groups.size(); ++i) {
        const GroupEntry& group = groups.at(i);
        if (group.smart)
            continue;
        qsizetype members = 0;
        if (!selectedIds.isEmpty()) {
            // A set, so a record listed twice in a group counts once. Because the selection IDs
            // form a set too, the count can exactly equal selectedIds.size() when every selected
            // record is a member.
            QSet<qint64> seen;
            for (const RecordPtr& record : group.records) {
                if (selectedIds.contains(record->recId))
                    seen.insert(record->recId);
            }
            members = seen.size();
        }
        Qt::CheckState state = Qt::Unchecked;
        if (members > 0)
            state = members == selectedIds.size() ? Qt::Checked : Qt::PartiallyChecked;
        items.append({group.name, i + 1, state});
    }
    return items;
}

} // namespace RecordGroupMenuModel
