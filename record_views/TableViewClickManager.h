#pragma once

#include "CellGeometry.h"
#include "TableViewDeleteKey.h"

#include <QPersistentModelIndex>

#include <optional>

// The record table's view: every plain click hit-tested against the clicked cell (CellGeometry). A
// click on a cell's text, button, Now or Clear selects that row alone and is handed on as
// cellClicked(); other clicks select rows as usual. Clicks with Shift or Control extend the
// selection and start nothing. On a row already selected the click is handed on when the button
// goes up, so that the selected rows can be dragged from any of their cells. Tab and Shift-Tab in
// an open cell editor are handed on as tabFromEditor() instead of moving to the next item.
class TableViewClickManager : public TableViewDeleteKey {
    Q_OBJECT
public:
    explicit TableViewClickManager(QWidget* parent = nullptr);

    // What a click at `point` (viewport coordinates) hits in the cell of `index`.
    CellGeometry::Hit hitTest(const QModelIndex& index, const QPointF& point) const;
    // Commits and closes the open cell editor, if any.
    void endEdit();
    bool isEditing() const { return state() == EditingState; }

signals:
    void cellClicked(int row, int column, CellGeometry::Hit hit, const QRect& frame,
                     const QPoint& globalPosition);
    void tabFromEditor(int row, int column, bool backwards);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    // A press on a cell of a selected row: a drag or, when the button goes up, a click.
    struct PendingClick {
        QPersistentModelIndex index;
        CellGeometry::Hit hit = CellGeometry::Hit::None;
        QPoint position;
        QPoint globalPosition;
    };
    void handOnClick(const QModelIndex& index, CellGeometry::Hit hit, const QPoint& globalPosition);

    // The row of the record an open editor edits.
    int editorRow(const QWidget* editor) const;

    std::optional<PendingClick> pending_;
};
