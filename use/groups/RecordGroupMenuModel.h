#pragma once

#include "GroupEntry.h"

#include <QList>
#include <QString>

// The items of the Group menu of the selected records, without widgets: "None", then one item
// per plain group with the membership of the selection.
struct RecordGroupMenuItem {
    QString title;
    int tag = 0; // 0 "None", i >= 1 the plain group at store position i - 1
    Qt::CheckState state = Qt::Unchecked;
};

namespace RecordGroupMenuModel {

constexpr int kNoneTag = 0;

// On when every selected record is a member, partly when some are, off otherwise (and for
// every item when nothing is selected). Smart groups get no item.
QList<RecordGroupMenuItem> items(const GroupList& groups, const RecordList& selected);

} // namespace RecordGroupMenuModel
