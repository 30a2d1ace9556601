#pragma once

#include "DBListItemDelegate.h"
#include "TileGridView.h"

// The grid of template tiles; opening a tile previews its template.
class TemplateList : public TileGridView {
    Q_OBJECT
public:
    explicit TemplateList(QWidget* parent = nullptr);

protected:
    // Not while this grid's own name field is being edited.
    bool opensOnDoubleClick() const override { return !isEditing(); }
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
