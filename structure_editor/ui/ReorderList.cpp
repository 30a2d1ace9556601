/*
 * Provides a list whose rows can be dragged only within the same list. The owner_ id from
 * StructureDrag tags every payload, and startDrag packs the current row under the row type. Enter,
 * move and drop events accept only a payload with that type, this owner and a row still in range.
 * dropEvent works out the target slot and emits rowDropped; the items themselves are not moved
 * here.
 */
#include "ReorderList.h"

#include "StructureDrag.h"

#include <QDrag>
#include <QDragEnterEvent>

ReorderList::ReorderList(QWidget* parent) : QListWidget(parent), owner_(StructureDrag::newOwnerId())
{
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

int ReorderList::dropRowAt(QPoint pos) const
{
    const QModelIndex index = indexAt(pos);
    // A drop below the last row, or on empty space, lands at the end.
    if (!index.isValid())
        return count();
    const QRect rect = visualRect(index);
    // A drop on the lower half of a row lands after it; for example, on row 3 with a centre at
    // y=50, y=55 gives 4 and y=45 gives 3.
    return pos.y() > rect.center().y() ? index.row() + 1 : index.row();
}

void ReorderList::startDrag(Qt::DropActions)
{
    const int row = currentRow();
    if (row < 0)
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(StructureDrag::make(StructureDrag::kRowType, owner_, row));
    drag->exec(Qt::MoveAction);
}

bool ReorderList::acceptable(const QDropEvent* event) const
{
    const auto row = StructureDrag::read(event->mimeData(), StructureDrag::kRowType, owner_);
    // The range check refuses a payload whose row no longer exists in this list.
    return row && *row >= 0 && *row < count();
}

void ReorderList::dragEnterEvent(QDragEnterEvent* event)
{
    if (acceptable(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void ReorderList::dragMoveEvent(QDragMoveEvent* event)
{
    if (acceptable(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void ReorderList::dropEvent(QDropEvent* event)
{
    if (!acceptable(event)) {
        event->ignore();
        return;
    }
    // acceptable() has just confirmed that read() yields a value for this payload.
    const int from = *StructureDrag::read(event->mimeData(), StructureDrag::kRowType, owner_);
    const int to = dropRowAt(event->position().toPoint());
    event->setDropAction(Qt::MoveAction);
    event->accept();
    // Because the base dropEvent is not called, the rows stay in place until the receiver of
    // rowDropped rebuilds the list.
    emit rowDropped(from, to);
}

#include "moc_ReorderList.cpp"
