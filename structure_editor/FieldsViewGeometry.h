#pragma once

#include "StructureController.h"

#include <QList>
#include <QPointF>
#include <QRectF>

// Where a drag over the fields column would drop.
struct DropTarget {
    bool valid = false;
    int index = 0; // row index
    RowLocation location = RowLocation::OwnRow;
    bool operator==(const DropTarget&) const = default;
};

// The fields column without widgets: the frames of the editors' views, row by row, and where a
// drag over them drops. The widgets take their frames from here on every change and resize.
class FieldsViewGeometry {
public:
    static constexpr qreal kGap = 20;

    // The heights of each row's views, left first, and the column's width.
    void setRows(const QList<QList<qreal>>& heights, qreal width);
    qreal contentHeight() const;
    // Frames of the views, row by row; with `gap`, as shifted while a drag waits there.
    QList<QList<QRectF>> frames(const DropTarget& gap = {}) const;

    // `draggedRow`: the row of a dragged field, -1 for a palette entry. Rows are tested where
    // they stand without a gap, so an open gap does not make the target jump.
    DropTarget dropAt(QPointF point, int draggedRow) const;

private:
    QList<QList<qreal>> heights_;
    qreal width_ = 0;
};
