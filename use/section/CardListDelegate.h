#pragma once

#include <QStyledItemDelegate>

// Draws a card list row: the thumbnail on the left, the record's title and below it the
// second line in a smaller grey text.
class CardListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
