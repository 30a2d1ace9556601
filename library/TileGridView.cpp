/*
 * A QListView set up as a wrapping, left-to-right icon grid of equal tiles that handles its own
 * arrow keys and clicks. Arrow keys get the next row from TileGeometry, computed from the row
 * count or from every tile's frame, and pass it to selectOnly, which ignores rows out of range.
 * Other keys reach the key delegate set by the owner. A right click becomes tileMenuRequested and
 * a left double click becomes tileOpenRequested, both carrying the row.
 */
#include "TileGridView.h"

#include "TileGeometry.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>

TileGridView::TileGridView(QWidget* parent) : QListView(parent)
{
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // No edit trigger starts renaming here. Mouse tracking and the viewport's hover attribute give
    // the tile delegate hover state without a pressed button.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    // With no spacing, the grid size set by setTileSize is each tile's whole cell.
    setSpacing(0);
}

void TileGridView::setTileSize(const QSize& size)
{
    setGridSize(size);
    doItemsLayout();
}

int TileGridView::firstSelectedRow() const
{
    if (!selectionModel())
        return -1;
    int first = -1;
    for (const QModelIndex& index : selectionModel()->selectedIndexes()) {
        if (first < 0 || index.row() < first)
            first = index.row();
    }
    return first;
}

void TileGridView::selectOnly(int row)
{
    // A row out of range, such as -1, leaves the selection as it was.
    if (!model() || row < 0 || row >= model()->rowCount())
        return;
    const QModelIndex index = model()->index(row, 0);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    scrollTo(index);
}

int TileGridView::leftRightSelection(bool left) const
{
    return TileGeometry::leftRightSelection(model() ? model()->rowCount() : 0, firstSelectedRow(),
                                            left);
}

int TileGridView::upDownSelection(bool up) const
{
    QList<QRectF> frames;
    const int count = model() ? model()->rowCount() : 0;
    frames.reserve(count);
    // One frame per row, in index order, as TileGeometry::upDownSelection expects; this costs one
    // rectForIndex call per tile on each key press.
    for (int i = 0; i < count; ++i)
        frames.append(rectForIndex(model()->index(i, 0)));
    return TileGeometry::upDownSelection(frames, firstSelectedRow(), up);
}

void TileGridView::keyPressEvent(QKeyEvent* event)
{
    // A grid nobody else answers for (the icon sheet's) leaves Escape to its window.
    if (!keyDelegate_ && event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    // Accepting before the checks keeps every other key, even on an empty grid, from reaching the
    // parent widget.
    event->accept();
    if (!model() || model()->rowCount() == 0)
        return;
    switch (event->key()) {
    case Qt::Key_Up:
        selectOnly(upDownSelection(true));
        return;
    case Qt::Key_Down:
        selectOnly(upDownSelection(false));
        return;
    case Qt::Key_Left:
        selectOnly(leftRightSelection(true));
        return;
    case Qt::Key_Right:
        selectOnly(leftRightSelection(false));
        return;
    default:
        break;
    }
    if (keyDelegate_)
        keyDelegate_->collectionViewKeyDown(this, event);
}

void TileGridView::contextMenuEvent(QContextMenuEvent* event)
{
    const QModelIndex index = indexAt(event->pos());
    // A right click on empty space selects nothing and asks for no menu.
    if (!index.isValid())
        return;
    selectOnly(index.row());
    emit tileMenuRequested(index.row(), event->globalPos());
}

void TileGridView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    QListView::mouseDoubleClickEvent(event);
    if (index.isValid() && event->button() == Qt::LeftButton && opensOnDoubleClick())
        emit tileOpenRequested(index.row());
}

#include "moc_TileGridView.cpp"
