#include "TemplateList.h"

#include <QContextMenuEvent>
#include <QMouseEvent>

TemplateList::TemplateList(QWidget* parent) : TileGridView(parent) {}

void TemplateList::contextMenuEvent(QContextMenuEvent* event)
{
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid())
        return;
    selectOnly(index.row());
    emit tileMenuRequested(index.row(), event->globalPos());
}

void TemplateList::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    TileGridView::mouseDoubleClickEvent(event);
    // Not while this grid's own name field is being edited.
    if (index.isValid() && event->button() == Qt::LeftButton && !isEditing())
        emit tileOpenRequested(index.row());
}

void TemplateListItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const
{
    QStyleOptionViewItem plain = option;
    plain.state &= ~QStyle::State_MouseOver; // a template tile has no menu button
    DBListItemDelegate::paint(painter, plain, index);
}
