/*
 * Paints a card list row itself: the style draws only the item background, keeping its selection
 * and hover look. The thumbnail is then centred in a square at the left, and the bold title, with
 * an optional smaller second line, is elided and centred vertically beside it. The size hint gives
 * every row one height, and the card list view takes that height from row 0.
 */
#include "CardListDelegate.h"

#include "CardListModel.h"

#include <QApplication>
#include <QPainter>

void CardListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const
{
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    // Text and icon are cleared so that the style paints only the background; both are drawn
    // below.
    background.text.clear();
    background.icon = QIcon();
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, option.widget);

    painter->save();
    // The 4 pixels at top and bottom are the 8 that sizeHint adds.
    QRect area = option.rect.adjusted(6, 4, -6, -4);
    const QImage thumbnail = index.data(Qt::DecorationRole).value<QImage>();
    if (!thumbnail.isNull()) {
        const int side = CardListModel::kThumbnailSize;
        QRect place(area.left(), area.top() + (area.height() - side) / 2, side, side);
        const QSize size = thumbnail.size().scaled(side, side, Qt::KeepAspectRatio);
        // Example: with a 36-pixel square, a 72 by 36 image scales to 36 by 18 and sits 9 pixels
        // down in the square.
        place = QRect(place.left() + (side - size.width()) / 2,
                      place.top() + (side - size.height()) / 2, size.width(), size.height());
        painter->drawImage(place, thumbnail);
        area.setLeft(area.left() + side + 8);
    }
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette::ColorRole textRole = selected ? QPalette::HighlightedText : QPalette::Text;
    const QString title = index.data(Qt::DisplayRole).toString();
    const QString second = index.data(CardListModel::SecondLineRole).toString();
    QFont titleFont = option.font;
    titleFont.setBold(true);
    const QFontMetrics titleMetrics(titleFont);
    QFont secondFont = option.font;
    // One point smaller, but at least 7; a font sized in pixels reports -1 points and so gets 7.
    secondFont.setPointSizeF(std::max(7.0, option.font.pointSizeF() - 1));
    const QFontMetrics secondMetrics(secondFont);
    const int height = titleMetrics.height() + (second.isEmpty() ? 0 : secondMetrics.height());
    int y = area.top() + (area.height() - height) / 2;
    painter->setFont(titleFont);
    painter->setPen(option.palette.color(textRole));
    painter->drawText(QRect(area.left(), y, area.width(), titleMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(title.simplified(), Qt::ElideRight, area.width()));
    if (!second.isEmpty()) {
        y += titleMetrics.height();
        painter->setFont(secondFont);
        QColor grey = option.palette.color(textRole);
        // Unselected rows fade the text colour; selected rows keep the full highlighted colour.
        if (!selected)
            grey.setAlpha(150);
        painter->setPen(grey);
        painter->drawText(
            QRect(area.left(), y, area.width(), secondMetrics.height()),
            Qt::AlignLeft | Qt::AlignVCenter,
            secondMetrics.elidedText(second.simplified(), Qt::ElideRight, area.width()));
    }
    painter->restore();
}

QSize CardListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    QFont titleFont = option.font;
    titleFont.setBold(true);
    const int text = QFontMetrics(titleFont).height() + QFontMetrics(option.font).height();
    return {180, std::max(CardListModel::kThumbnailSize, text) + 8};
}

#include "moc_CardListDelegate.cpp"
