/*
 * Presents a GroupOrderList as a flat, single-column list model for a view with internal drag and
 * drop. Drags carry the list's own payload, and a drop between rows reorders the list. Each change
 * resets the whole model instead of reporting moved rows.
 */
#include "GroupOrderModel.h"

void GroupOrderModel::setArray(const QList<GroupOrderEntry>& entries)
{
    beginResetModel();
    list_.setArray(entries);
    endResetModel();
}

int GroupOrderModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: no row has children.
    return parent.isValid() ? 0 : list_.count();
}

QVariant GroupOrderModel::data(const QModelIndex& index, int role) const
{
    // Only the display role is answered, with the group's name.
    if (!index.isValid() || index.row() >= list_.count() || role != Qt::DisplayRole)
        return {};
    return list_.array().at(index.row()).name;
}

Qt::ItemFlags GroupOrderModel::flags(const QModelIndex& index) const
{
    // Only the root takes drops, so a drop lands between rows and never on a row itself.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

Qt::DropActions GroupOrderModel::supportedDropActions() const
{
    // Copy must be accepted because drags offer only Copy; Move is accepted as well.
    return Qt::MoveAction | Qt::CopyAction;
}

Qt::DropActions GroupOrderModel::supportedDragActions() const
{
    // The move is done by the drop itself; a move action would make the view remove the
    // dragged row afterwards.
    return Qt::CopyAction;
}

QStringList GroupOrderModel::mimeTypes() const
{
    return {GroupOrderList::kMimeType};
}

QMimeData* GroupOrderModel::mimeData(const QModelIndexList& indexes) const
{
    // Only the first selected row is dragged.
    if (indexes.isEmpty())
        return nullptr;
    auto* data = new QMimeData;
    list_.writeDrag(*data, indexes.first().row());
    return data;
}

bool GroupOrderModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                      const QModelIndex& parent) const
{
    // Only between rows: a drop on a row comes with a valid parent and no row.
    return data && !parent.isValid() && row >= 0 && list_.readDrag(*data).has_value();
}

bool GroupOrderModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row,
                                   int column, const QModelIndex& parent)
{
    // A refused drop still resets the model, so attached views refresh from the unchanged list.
    if (!canDropMimeData(data, action, row, column, parent)) {
        beginResetModel();
        endResetModel();
        return false;
    }
    beginResetModel();
    // canDropMimeData has already confirmed that readDrag yields a row, so dereferencing it here
    // is valid.
    const bool moved = list_.move(*list_.readDrag(*data), row);
    endResetModel();
    return moved;
}

#include "moc_GroupOrderModel.cpp"
