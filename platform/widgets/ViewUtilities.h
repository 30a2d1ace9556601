#pragma once

class QString;
class QTableView;
class QWidget;

// Makes the widget one pixel wider at once and gives it its former size back from the event
// loop, so that its content is laid out and drawn again.
void forceRefresh(QWidget* view);

// The selected rows of a table as text: a line a row, its shown columns apart by tabs.
QString selectedRowsText(const QTableView& table);
