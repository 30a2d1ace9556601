#include "TemplateList.h"

TemplateList::TemplateList(QWidget* parent) : TileGridView(parent) {}

void TemplateListItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const
{
    QStyleOptionViewItem plain = option;
    plain.state &= ~QStyle::State_MouseOver; // a template tile has no menu button
    DBListItemDelegate::paint(painter, plain, index);
}
