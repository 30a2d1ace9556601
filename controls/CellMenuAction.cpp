/*
 * A QAction that only stores a row and a column, both -1 until setRow() is called.
 */
#include "CellMenuAction.h"

CellMenuAction::CellMenuAction(const QString& title, QObject* parent) : QAction(title, parent) {}

void CellMenuAction::setRow(int row, int col)
{
    row_ = row;
    col_ = col;
}

#include "moc_CellMenuAction.cpp"
