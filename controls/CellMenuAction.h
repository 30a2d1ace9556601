#pragma once

#include <QAction>

// A menu item carrying the table row and column its menu was opened on (-1: none).
class CellMenuAction : public QAction {
    Q_OBJECT
public:
    explicit CellMenuAction(const QString& title, QObject* parent = nullptr);

    void setRow(int row, int col);
    int row() const { return row_; }
    int col() const { return col_; }

private:
    int row_ = -1;
    int col_ = -1;
};
