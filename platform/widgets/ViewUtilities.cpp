/*
 * Two view helpers: one nudges a widget's size for one turn of the event loop to get it laid out
 * again, the other gives a table's selected rows as tab-separated text.
 */
#include "ViewUtilities.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPointer>
#include <QTableView>
#include <QTimer>
#include <QWidget>

#include <algorithm>

void forceRefresh(QWidget* view)
{
    if (!view)
        return;
    const QRect frame = view->geometry();
    view->setGeometry(frame.adjusted(0, 0, 1, 0));
    // The restore runs from the event loop with the frame from before the nudge; the guard skips
    // it once the widget is gone.
    QPointer<QWidget> guard(view);
    QTimer::singleShot(0, view, [guard, frame] {
        if (guard)
            guard->setGeometry(frame);
    });
}

QString selectedRowsText(const QTableView& table)
{
    const QItemSelectionModel* selection = table.selectionModel();
    const QAbstractItemModel* model = table.model();
    if (!selection || !model)
        return {};
    QList<int> rows;
    for (const QItemSelectionRange& range : selection->selection())
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.append(row);
    std::sort(rows.begin(), rows.end());
    // Ranges can share rows (cells of one row selected apart), so the rows are sorted and
    // de-duplicated: one line a row, top to bottom, and an empty selection gives an empty string.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QList<int> columns;
    // In the order shown.
    for (int visual = 0; visual < model->columnCount(table.rootIndex()); ++visual) {
        const int column = table.horizontalHeader()->logicalIndex(visual);
        if (column >= 0 && !table.isColumnHidden(column))
            columns.append(column);
    }
    QStringList lines;
    lines.reserve(rows.size());
    QStringList cells;
    for (const int row : std::as_const(rows)) {
        cells.clear();
        for (const int column : std::as_const(columns))
            cells.append(model->index(row, column, table.rootIndex()).data().toString());
        lines.append(cells.join(QLatin1Char('\t')));
    }
    return lines.join(QLatin1Char('\n'));
}
