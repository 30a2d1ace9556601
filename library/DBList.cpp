/*
 * Lets a left click on a tile's menu button open that tile's menu instead of the view's usual
 * press handling. The button's place comes from the delegate's layout of the tile's visual rect,
 * so without a delegate or a model no button is found and every press goes to TileGridView.
 */
#include "DBList.h"

#include "DBListItemDelegate.h"

#include <QMouseEvent>

DBList::DBList(QWidget* parent) : TileGridView(parent) {}

void DBList::setTileDelegate(DBListItemDelegate* delegate)
{
    tileDelegate_ = delegate;
    setItemDelegate(delegate);
}

QRect DBList::disclosureRect(int row) const
{
    if (!tileDelegate_ || !model() || row < 0 || row >= model()->rowCount())
        return {};
    const QRect tile = visualRect(model()->index(row, 0));
    return tileDelegate_->layoutFor(tile, font()).disclosure.toAlignedRect();
}

void DBList::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index.isValid() &&
        disclosureRect(index.row()).contains(event->position().toPoint())) {
        selectOnly(index.row());
        const QRect button = disclosureRect(index.row());
        // The menu is placed at the button's lower left corner, in global coordinates.
        emit tileMenuRequested(index.row(), viewport()->mapToGlobal(button.bottomLeft()));
        return;
    }
    TileGridView::mousePressEvent(event);
}

#include "moc_DBList.cpp"
