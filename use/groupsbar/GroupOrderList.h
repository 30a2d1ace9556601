#pragma once

#include "GroupMember.h"

#include <QList>
#include <QMimeData>
#include <QString>

#include <optional>

// The working list of the reorder-groups sheet: one entry per group, in the new order, each
// with the group's store position before the reorder. Rows move by drags between rows; a drag
// is taken only from this list itself and only for a row it has.
class GroupOrderList {
public:
    static inline const QString kMimeType = QStringLiteral("com.tarsel.cardexo.pgodata");

    void setArray(const QList<GroupOrderEntry>& entries) { entries_ = entries; }
    const QList<GroupOrderEntry>& array() const { return entries_; }
    int count() const { return int(entries_.size()); }

    // The payload of a dragged row, marked as coming from this list.
    void writeDrag(QMimeData& data, int row) const;
    // The dragged row, when the data comes from this list and names one of its rows.
    std::optional<int> readDrag(const QMimeData& data) const;
    // Takes the entry at `from` out and puts it where a drop above `row` means. False for a
    // row outside the list.
    bool move(int from, int row);

    // The bar index of the group that was selected at `selectedBarIndex`, after the reorder:
    // 0 stays "All"; a group moves with its entry.
    static int barIndexAfterReorder(const QList<GroupOrderEntry>& order, int selectedBarIndex);

private:
    QByteArray sourceToken() const;

    QList<GroupOrderEntry> entries_;
};
