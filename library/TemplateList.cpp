/*
 * Draws template tiles with the database-tile delegate after removing the hover state, and sets a
 * template's name over up to two lines in the space a database tile gives its date.
 */
#include "TemplateList.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>

TemplateList::TemplateList(QWidget* parent) : TileGridView(parent) {}

void TemplateListItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const
{
    QStyleOptionViewItem plain = option;
    plain.state &= ~QStyle::State_MouseOver; // a template tile has no menu button
    DBListItemDelegate::paint(painter, plain, index);
}

void TemplateListItemDelegate::paintName(QPainter* painter, const TileGeometry::TileLayout& layout,
                                         const QStyleOptionViewItem& option,
                                         const QString& name) const
{
    const QStringList lines = TileGeometry::wrappedName(name, option.font, layout.name.width(), 2);
    const qreal lineHeight = QFontMetricsF(option.font).lineSpacing();
    QRectF line(layout.name.left(), layout.name.top(), layout.name.width(), lineHeight);
    // A single line is centred vertically in the name area; two lines start at its top and step
    // down by the font's line spacing.
    if (lines.size() == 1)
        line.moveCenter(QPointF(line.center().x(), layout.name.center().y()));
    for (const QString& text : lines) {
        painter->drawText(line, Qt::AlignHCenter | Qt::AlignVCenter, text);
        line.translate(0, lineHeight);
    }
}

#include "moc_TemplateList.cpp"
