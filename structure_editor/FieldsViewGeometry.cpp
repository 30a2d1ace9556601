/*
 * Lays out rows of field views from per-view heights and a width, and maps a point to a drop
 * target. frames stacks the rows, each as tall as its tallest view, with a single view at full
 * width and a pair in halves, and can open a gap. dropAt reads the plain frames to find the row
 * under the point, then checks the target against the dragged row.
 */
#include "FieldsViewGeometry.h"

#include <algorithm>

void FieldsViewGeometry::setRows(const QList<QList<qreal>>& heights, qreal width)
{
    heights_ = heights;
    width_ = width;
}

qreal FieldsViewGeometry::contentHeight() const
{
    qreal height = 0;
    // A row is as tall as its tallest view; an empty row adds nothing.
    for (const QList<qreal>& row : heights_)
        height += row.isEmpty() ? 0 : *std::max_element(row.cbegin(), row.cend());
    return height;
}

QList<QList<QRectF>> FieldsViewGeometry::frames(const DropTarget& gap) const
{
    QList<QList<QRectF>> result;
    qreal y = 0;
    for (int i = 0; i < heights_.size(); ++i) {
        const QList<qreal>& row = heights_.at(i);
        QList<QRectF> frames;
        if (row.size() == 1) {
            frames.append(QRectF(0, y, width_, row.at(0)));
        } else if (row.size() == 2) {
            frames.append(QRectF(0, y, width_ / 2, row.at(0)));
            frames.append(QRectF(width_ / 2, y, width_ / 2, row.at(1)));
        }
        // An own-row gap pushes every row from gap.index down by kGap; a side gap only narrows
        // that one row on the given side.
        if (gap.valid && i >= gap.index) {
            for (QRectF& f : frames) {
                if (gap.location == RowLocation::OwnRow) {
                    f.translate(0, kGap);
                } else if (i == gap.index) {
                    if (gap.location == RowLocation::Left)
                        f.setLeft(f.left() + kGap);
                    else
                        f.setRight(f.right() - kGap);
                }
            }
        }
        if (!row.isEmpty())
            y += *std::max_element(row.cbegin(), row.cend());
        result.append(frames);
    }
    return result;
}

DropTarget FieldsViewGeometry::dropAt(QPointF p, int draggedRow) const
{
    const QList<QList<QRectF>> rows = frames();
    const int count = int(rows.size());
    // A point below every row means a new row at the end.
    DropTarget target{true, count, RowLocation::OwnRow};
    for (int i = 0; i < count; ++i) {
        const QList<QRectF>& row = rows.at(i);
        if (row.isEmpty())
            continue;
        // A pair is tested by its taller view, the right one when both are as high.
        const QRectF r =
            row.size() == 2 && row.at(0).height() > row.at(1).height() ? row.at(0) : row.last();
        if (p.y() < r.top() || p.y() > r.bottom())
            continue;
        const bool lowerHalf = p.y() > r.top() + r.height() / 2;
        target.index = lowerHalf ? i + 1 : i;
        // The middle third of a single view's height, within its outer thirds of width, means
        // beside it: a row 90 high and 300 wide takes (250, 45) as Right.
        if (row.size() == 1 && p.y() > r.top() + r.height() / 3 &&
            p.y() < r.top() + 2 * r.height() / 3) {
            if (p.x() >= r.left() + 2 * r.width() / 3) {
                target = {true, i, RowLocation::Right};
            } else if (p.x() <= r.left() + r.width() / 3) {
                target = {true, i, RowLocation::Left};
            }
        }
        break;
    }
    // Nothing goes above or beside the main field; an empty column takes its first row.
    if (target.index == 0)
        target = {true, std::min(1, count), RowLocation::OwnRow};

    const auto rowSize = [&](int i) { return i >= 0 && i < count ? rows.at(i).size() : 0; };
    const bool pairDragged = rowSize(draggedRow) == 2;
    const bool own = target.location == RowLocation::OwnRow;
    // Dropping onto the dragged row's own place changes something only when a pair is split into
    // its own row; just below it, a new row helps only a pair, and going beside needs a row that
    // is not yet full.
    if (draggedRow >= 0 && target.index == draggedRow)
        target.valid = own && pairDragged;
    else if (draggedRow >= 0 && target.index == draggedRow + 1)
        target.valid = own ? pairDragged : rowSize(target.index) < 2;
    else
        target.valid = own || rowSize(target.index) <= 1;
    return target;
}
