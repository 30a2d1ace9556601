#pragma once

#include "DBListItemDelegate.h"
#include "TileGridView.h"

// The grid of template tiles. A right click selects the tile under the pointer and asks for
// its menu; a double click asks to open (preview) it.
class TemplateList : public TileGridView {
    Q_OBJECT
public:
    explicit TemplateList(QWidget* parent = nullptr);

signals:
    void tileMenuRequested(int row, const QPoint& globalPos);
    void tileOpenRequested(int row);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// Draws a template tile as a database tile is drawn, without a date line or menu button.
class TemplateListItemDelegate : public DBListItemDelegate {
    Q_OBJECT
public:
    using DBListItemDelegate::DBListItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

protected:
    // A template has no date line: its name takes two lines there before it is elided.
    void paintName(QPainter* painter, const TileGeometry::TileLayout& layout,
                   const QStyleOptionViewItem& option, const QString& name) const override;
};
