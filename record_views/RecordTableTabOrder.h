#pragma once

#include "RecordListColumns.h"

#include <QList>

// Where Tab and Shift-Tab go in the record table, worked out without the widget: the editable
// cells of typed values and pictures are stops; pop-ups, check boxes and calculations are not.
class RecordTableTabOrder {
public:
    // Where a Tab lands: a cell to edit, or only a row to select (`column` -1).
    struct Target {
        int row = -1;
        int column = -1;
        bool operator==(const Target&) const = default;
    };

    RecordTableTabOrder(const QList<RecordListColumn>& columns, const FieldStructure& structure);

    bool isTabStop(int column) const;
    // The next stop of `row` after `column` (-1: from the start); past the last one the next
    // row, or the first row after the last.
    Target next(int row, int column, int rowCount) const;
    // The previous stop of `row` before `column`; before the first one the previous row,
    // staying on the first.
    Target previous(int row, int column) const;

private:
    QList<bool> stops_;
};
